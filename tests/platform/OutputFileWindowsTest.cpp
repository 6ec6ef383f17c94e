// What Windows does differently with an output: another program that holds
// the target open, a read-only target, the attributes ReplaceFileW keeps,
// Japanese and long paths, a device. Windows build only, under Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/OutputFile.h"
#include "tests/platform/FileHeldOpen.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const fs::path& folder) { return test::FolderListing(folder); }

// Another program with the file open, as a CAD holds a drawing: reading,
// and letting others read (and, where `letReplace`, delete or replace it).
test::FileHeldOpen HeldByCad(const fs::path& path, bool letReplace) {
    return test::FileHeldOpen(path, GENERIC_READ, FILE_SHARE_READ | (letReplace ? FILE_SHARE_DELETE : 0));
}

const std::string kHeldOpen = "ほかのプログラムがファイルを使用しています";

// A CAD that has the file open and does not let it be replaced: said when
// the output is opened, before any work, naming the file; the old file
// stays and nothing is left beside it.
TEST(OutputFileOnWindows, ATargetHeldOpenByAnotherProgramIsRefusedWhenOpened) {
    const test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    test::WriteFileBytes(target, "old");
    test::FileHeldOpen cad = HeldByCad(target, false);
    ASSERT_TRUE(cad.Open());
    const std::optional<std::string> refused = test::Refusal([&] { OutputFile output(target); });
    ASSERT_TRUE(refused) << "opened";
    EXPECT_EQ(*refused, target.string() + " に書き込めません (" + kHeldOpen + ")");
    cad.Close();
    EXPECT_EQ(test::ReadFileBytes(target), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}

// The other program opens it after the output was opened: the commit
// fails (after a second's retries, as for a virus scanner's moment),
// names the file, and leaves the old file and nothing else.
TEST(OutputFileOnWindows, ATargetOpenedMeanwhileFailsTheCommitAndStaysAsItWas) {
    const test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    test::WriteFileBytes(target, "old");
    OutputFile output(target);
    output.Write("new");
    test::FileHeldOpen cad = HeldByCad(target, false);
    ASSERT_TRUE(cad.Open());
    const std::optional<std::string> refused = test::Refusal([&] { output.Commit(); });
    ASSERT_TRUE(refused) << "replaced while held";
    EXPECT_EQ(refused->rfind(target.string() + " に書き込めません (", 0), 0u) << *refused;
    EXPECT_NE(refused->find("ほかのプログラム"), std::string::npos) << *refused;
    EXPECT_EQ(cad.ReadAll(), "old");
    cad.Close();
    EXPECT_EQ(test::ReadFileBytes(target), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}

// A program that lets its files be replaced (FILE_SHARE_DELETE) keeps
// reading the old bytes through its handle; the name gets the new ones.
TEST(OutputFileOnWindows, ATargetOpenWithShareDeleteIsReplaced) {
    const test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    test::WriteFileBytes(target, "old");
    test::FileHeldOpen viewer = HeldByCad(target, true);
    ASSERT_TRUE(viewer.Open());
    WriteFileAtomically(target, "new");
    EXPECT_EQ(viewer.ReadAll(), "old");
    viewer.Close();
    EXPECT_EQ(test::ReadFileBytes(target), "new");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}

// Windows programs do not save over a read-only file; neither does the
// output, which says so before any work.
TEST(OutputFileOnWindows, AReadOnlyTargetIsRefusedWhenOpened) {
    const test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    test::WriteFileBytes(target, "old");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::optional<std::string> refused = test::Refusal([&] { OutputFile output(target); });
    ASSERT_TRUE(refused) << "opened";
    EXPECT_EQ(*refused, target.string() + " に書き込めません (読み取り専用のファイルです)");
    EXPECT_EQ(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::ReadFileBytes(target), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}

// ReplaceFileW gives the new file the old one's attributes.
TEST(OutputFileOnWindows, AReplacedFileKeepsItsAttributes) {
    const test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    test::WriteFileBytes(target, "old");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    WriteFileAtomically(target, "new");
    EXPECT_EQ(test::ReadFileBytes(target), "new");
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// UTF-16 at the system: a Japanese name in a Japanese folder, new and
// replaced, and named as it is in a message.
TEST(OutputFileOnWindows, AJapaneseFileInAJapaneseFolderIsWrittenAndNamed) {
    const test::TempDir dir;
    const fs::path folder = dir.Path() / u8"図面フォルダ";
    fs::create_directory(folder);
    const fs::path target = folder / u8"袋.dxf";
    WriteFileAtomically(target, "first");
    WriteFileAtomically(target, "second");
    EXPECT_EQ(test::ReadFileBytes(target), "second");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"袋.dxf file"});
    test::FileHeldOpen cad = HeldByCad(target, false);
    const std::optional<std::string> refused = test::Refusal([&] { OutputFile output(target); });
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("図面フォルダ\\袋.dxf に書き込めません"), std::string::npos) << *refused;
}

// The names in a folder, through the "\\?\" prefix (std::filesystem's
// listing stops at MAX_PATH).
std::vector<std::wstring> NamesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((L"\\\\?\\" + folder.native() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Past MAX_PATH the calls need the "\\?\" prefix on Windows. (Wine has no
// such limit for most calls, but its ReplaceFileW fails there: the rename
// replaces the file instead.)
TEST(OutputFileOnWindows, APathPastMaxPathIsWrittenAndReplaced) {
    const test::TempDir dir;
    std::vector<fs::path> folders{dir.Path() / u8"フォルダの名前はすこし長め"};
    for (int i = 1; i < 24; ++i) folders.push_back(folders.back() / u8"フォルダの名前はすこし長め");
    for (const fs::path& folder : folders)
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder.native()).c_str(), nullptr)) << GetLastError();
    const fs::path target = folders.back() / u8"袋.dxf";
    ASSERT_GT(target.native().size(), static_cast<std::size_t>(MAX_PATH));
    WriteFileAtomically(target, "first");
    WriteFileAtomically(target, "second");
    EXPECT_EQ(NamesIn(folders.back()), std::vector<std::wstring>{L"袋.dxf"});
    const HANDLE file = CreateFileW((L"\\\\?\\" + target.native()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[16] = {};
    DWORD got = 0;
    ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(bytes, got), "second");
    // The temporary folder's own removal stops at MAX_PATH too.
    DeleteFileW((L"\\\\?\\" + target.native()).c_str());
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        RemoveDirectoryW((L"\\\\?\\" + folder->native()).c_str());
}

// NUL is a device: written directly, nothing made.
TEST(OutputFileOnWindows, TheNullDeviceIsWrittenDirectly) {
    OutputFile output("NUL");
    EXPECT_TRUE(output.TemporaryPath().empty());
    output.Write(std::string(100'000, 'x'));
    output.Commit();
}

// Bytes go out as they are: no text mode makes "\n" "\r\n".
TEST(OutputFileOnWindows, WritesTheBytesAsTheyAre) {
    const test::TempDir dir;
    const std::string bytes = "  0\nSECTION\r\n\x1a\n";
    WriteFileAtomically(dir / "out.dxf", bytes);
    EXPECT_EQ(test::ReadFileBytes(dir / "out.dxf"), bytes);
}

}  // namespace
}  // namespace rimtext
