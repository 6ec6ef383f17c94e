// The README's first steps with the stand-in host, as a new user types
// them: a host on a drawing that does not exist yet, lettering into it,
// and a picture of the result made with tools/render_dxf.py.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/HostFixture.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;
using test::DumpDrawing;
using test::EntitiesOn;
using test::Json;

struct NewDrawingCase {
    const char* name;
    std::vector<std::string> hostOptions;
    const char* release;  // $ACADVER of the drawing made afresh
};
void PrintTo(const NewDrawingCase& c, std::ostream* os) { *os << c.name; }

class QuickStart : public test::HostTest, public ::testing::WithParamInterface<NewDrawingCase> {};

TEST_P(QuickStart, NewDrawingTakesLetteringAndRenders) {
    ASSERT_FALSE(fs::exists(drawing_));
    auto host = StartHost({"100,50"}, GetParam().hostOptions);
    ASSERT_TRUE(host->WaitForLog("新しい空の図面")) << host->Log();
    const Json empty = DumpDrawing(drawing_);
    EXPECT_TRUE(empty["entities"].empty());
    EXPECT_EQ(empty["acadver"], GetParam().release);

    const fs::path cli = CopyCli();
    const test::CommandResult result = test::RunCommand({cli.string(), "袋文字", "--cad", "--hatch", "--pitch", "8"});
    ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
    const Json drawing = DumpDrawing(drawing_);
    EXPECT_EQ(EntitiesOn(drawing, "POLYLINE", "0").size(), EntitiesOn(DumpDrawing(CliDxf()), "POLYLINE", "0").size());
    EXPECT_FALSE(EntitiesOn(drawing, "LINE", "0").empty());
    EXPECT_EQ(test::EzdxfAuditErrors(drawing_), "");

    const fs::path picture = temp_ / "drawing.png";
    const test::CommandResult render =
        test::RunCommand({test::Python3(), (test::SourceDir() / "tools" / "render_dxf.py").string(), drawing_.string(),
                          picture.string()});
    ASSERT_EQ(render.exitCode, 0) << render.output;
    EXPECT_GT(fs::file_size(picture), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Releases, QuickStart,
                         ::testing::Values(NewDrawingCase{"R12ByDefault", {}, "AC1009"},
                                           NewDrawingCase{"R2018ByOption", {"--dxfversion", "R2018"}, "AC1032"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A drawing the host wrote in an older release keeps a Japanese layer name
// as \U+XXXX escapes; the picture script reads it as a CAD would.
class HostWrittenDrawing : public test::HostTest {};

TEST_F(HostWrittenDrawing, WithEscapedLayerNamesRenders) {
    MakeDrawing("作図", "R2000");
    auto host = StartHost({"0,0"});
    const test::CommandResult result = test::RunCommand({CopyCli().string(), "AB", "--cad"});
    ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
    std::string bytes = test::ReadFileBytes(drawing_);
    for (char& c : bytes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(bytes.find("\\U+4F5C"), std::string::npos);  // 作
    const fs::path picture = temp_ / "drawing.png";
    const test::CommandResult render =
        test::RunCommand({test::Python3(), (test::SourceDir() / "tools" / "render_dxf.py").string(), drawing_.string(),
                          picture.string()});
    ASSERT_EQ(render.exitCode, 0) << render.output;
    EXPECT_GT(fs::file_size(picture), 1000u);
}

// The host reads a drawing as a CAD does and writes it back whole: a TEXT
// whose escapes spell line breaks keeps them inside its string (read as
// line ends they made a CIRCLE of the text that followed), and a drawing
// of R2007 or later is UTF-8 whatever its header says (read as CP932, its
// Japanese turned to mojibake on the first save).
TEST_F(HostWrittenDrawing, KeepsEveryStringAsTheDrawingHasIt) {
    struct Case {
        const char* drawing;  // make_fault_drawing.py's case
        const char* layer;
        const char* text;
    };
    for (const Case& c :
         {Case{"escapes", "escaped", "A\\U+000A  0\\U+000ACIRCLE"}, Case{"utf8", "japanese", "袋文字"}}) {
        const test::CommandResult made =
            test::RunCommand({test::Python3(), (test::SourceDir() / "tests/cli/make_fault_drawing.py").string(),
                              c.drawing, drawing_.string()});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        {
            auto host = StartHost({"0,0"});
            const test::CommandResult result = test::RunCommand({CopyCli().string(), "AB", "--cad"});
            ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
        }
        const test::CommandResult read =
            test::RunCommand({test::Python3(), "-c",
                              "import sys, ezdxf\n"
                              "msp = ezdxf.readfile(sys.argv[1]).modelspace()\n"
                              "print(len(msp.query('CIRCLE')))\n"
                              "print(msp.query('TEXT[layer==\"' + sys.argv[2] + '\"]')[0].dxf.text)\n",
                              drawing_.string(), c.layer});
        ASSERT_EQ(read.exitCode, 0) << read.output;
        EXPECT_EQ(read.output, std::string("0\n") + c.text + "\n") << c.drawing;
    }
}

// The picture script draws as wide as it is asked to.
TEST_F(HostWrittenDrawing, PictureTakesTheWidthAskedFor) {
    const fs::path lettering = temp_ / "lettering.dxf";
    ASSERT_EQ(test::RunCommand({CopyCli().string(), "袋文字", "-o", lettering.string()}).exitCode, 0);
    for (const int width : {300, 640}) {
        const fs::path picture = temp_ / ("lettering-" + std::to_string(width) + ".png");
        const test::CommandResult render =
            test::RunCommand({test::Python3(), (test::SourceDir() / "tools" / "render_dxf.py").string(),
                              lettering.string(), picture.string(), "--width", std::to_string(width)});
        ASSERT_EQ(render.exitCode, 0) << render.output;
        // The width is the first field of the PNG header (IHDR), big-endian.
        const std::string png = test::ReadFileBytes(picture);
        ASSERT_GT(png.size(), 24u);
        const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(png[at])); };
        EXPECT_EQ((byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19), static_cast<unsigned>(width));
    }
}

}  // namespace
}  // namespace rimtext
