// What Windows does differently with the drawing --convert-all replaces: a
// CAD that holds it open, a drawing that cannot be read, Japanese names,
// the backup beside it. Windows build only, under Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "platform/files/DrawingFile.h"
#include "tests/platform/FileHeldOpen.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const fs::path& folder) { return test::FolderListing(folder); }

// BricsCAD and its kind keep a drawing open and let others read it only:
// the conversion says so before any work, naming the drawing, and leaves
// the drawing, its older backup and nothing else.
TEST(DrawingFileOnWindows, ADrawingACadHoldsOpenIsRefusedBeforeAnyWork) {
    const test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    test::WriteFileBytes(drawing, "old drawing");
    test::WriteFileBytes(dir / "plan.bak", "older drawing");
    test::FileHeldOpen cad(drawing, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(cad.Open());
    DrawingFile file(drawing);
    EXPECT_EQ(file.Bytes(), "old drawing");
    const std::optional<std::string> refused = test::Refusal([&] { file.OpenReplacement(); });
    ASSERT_TRUE(refused) << "opened for replacing";
    EXPECT_EQ(*refused, "図面 '" + drawing.string() +
                            "' は書き込めません (ほかのプログラムがファイルを使用しています). 何も書き込んでいません "
                            "(書き込めるようにするか, -o で別のファイルに書き出してください)");
    cad.Close();
    EXPECT_EQ(test::ReadFileBytes(drawing), "old drawing");
    EXPECT_EQ(test::ReadFileBytes(dir / "plan.bak"), "older drawing");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}

// The CAD opens it while the conversion runs: the commit fails, naming the
// drawing, before the backup is made (its hard link could be neither
// renamed nor removed while the CAD holds the file); the drawing and its
// older backup stay as they were and no temporary file is left.
TEST(DrawingFileOnWindows, ADrawingOpenedMeanwhileIsNotReplaced) {
    const test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    test::WriteFileBytes(drawing, "old drawing");
    test::WriteFileBytes(dir / "plan.bak", "older drawing");
    DrawingFile file(drawing);
    const std::unique_ptr<DocumentOutput> output = file.OpenReplacement();
    output->Write("converted drawing");
    test::FileHeldOpen cad(drawing, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(cad.Open());
    const std::optional<std::string> refused = test::Refusal([&] { output->Commit(); });
    ASSERT_TRUE(refused) << "replaced while held";
    EXPECT_EQ(*refused, "図面 '" + drawing.string() +
                            "' は書き込めません (ほかのプログラムがファイルを使用しています). 何も書き込んでいません "
                            "(書き込めるようにするか, -o で別のファイルに書き出してください)");
    cad.Close();
    EXPECT_EQ(test::ReadFileBytes(drawing), "old drawing");
    EXPECT_EQ(test::ReadFileBytes(dir / "plan.bak"), "older drawing");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}

// A drawing another program keeps to itself (no sharing at all) cannot be
// read: named, with Windows' reason.
TEST(DrawingFileOnWindows, ADrawingLockedAwayIsNamedWithTheReason) {
    const test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    test::WriteFileBytes(drawing, "old drawing");
    test::FileHeldOpen owner(drawing, GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(owner.Open());
    const std::optional<std::string> refused = test::Refusal([&] { DrawingFile file(drawing); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "図面 '" + drawing.string() + "' を読めません (ほかのプログラムがファイルを使用しています)");
}

TEST(DrawingFileOnWindows, AJapaneseDrawingInAJapaneseFolderIsReplacedWithItsBackup) {
    const test::TempDir dir;
    const fs::path folder = dir.Path() / u8"図面フォルダ";
    fs::create_directory(folder);
    const fs::path drawing = folder / u8"袋.dxf";
    test::WriteFileBytes(drawing, "old drawing");
    {
        DrawingFile file(drawing);
        EXPECT_TRUE(file.IsTheDrawing(drawing));
        const std::unique_ptr<DocumentOutput> output = file.OpenReplacement();
        output->Write("converted drawing");
        output->Commit();
    }
    EXPECT_EQ(test::ReadFileBytes(drawing), "converted drawing");
    EXPECT_EQ(test::ReadFileBytes(folder / u8"袋.bak"), "old drawing");
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"袋.bak file", "袋.dxf file"}));
}

// The backup replaces an older one that another program holds open and
// lets be replaced; one held without that leaves the drawing unreplaced.
TEST(DrawingFileOnWindows, ABackupHeldOpenWithoutShareDeleteLeavesTheDrawingAsItWas) {
    const test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    test::WriteFileBytes(drawing, "old drawing");
    test::WriteFileBytes(dir / "plan.bak", "older drawing");
    DrawingFile file(drawing);
    const std::unique_ptr<DocumentOutput> output = file.OpenReplacement();
    output->Write("converted drawing");
    test::FileHeldOpen viewer(dir / "plan.bak", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(viewer.Open());
    const std::optional<std::string> refused = test::Refusal([&] { output->Commit(); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("図面のバックアップ '", 0), 0u) << *refused;
    EXPECT_NE(refused->find("). 図面は書き換えていません"), std::string::npos) << *refused;
    viewer.Close();
    EXPECT_EQ(test::ReadFileBytes(drawing), "old drawing");
    EXPECT_EQ(test::ReadFileBytes(dir / "plan.bak"), "older drawing");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}

}  // namespace
}  // namespace rimtext
