// rimtext-cli's SVG output, read with a real XML reader (Python's
// xml.etree) and set against the DXF file of the same run.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::Cli;
using test::RunCli;

test::CommandResult CheckSvg(const std::filesystem::path& svg, std::vector<std::string> options) {
    std::vector<std::string> argv{test::Python3(), (test::SourceDir() / "tests/support/check_svg.py").string(),
                                  svg.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return test::RunCommand(argv);
}

struct SvgCase {
    const char* name;
    std::vector<std::string> args;
    const char* layer;
};
void PrintTo(const SvgCase& c, std::ostream* os) { *os << c.name; }

class SvgAndDxf : public ::testing::TestWithParam<SvgCase> {};

// The same run written both ways: the SVG's subpaths are the POLYLINEs and
// its hatch segments the LINEs, y negated; the viewBox holds them all.
TEST_P(SvgAndDxf, CarryTheSameContoursAndHatchLines) {
    test::TempDir dir;
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--layer", GetParam().layer});
    for (const char* name : {"run.dxf", "run.svg"}) {
        std::vector<std::string> run = args;
        run.insert(run.end(), {"-o", (dir / name).string()});
        const test::CommandResult result = RunCli(run);
        ASSERT_EQ(result.exitCode, 0) << name << ": " << result.output;
    }
    const test::CommandResult check =
        CheckSvg(dir / "run.svg", {"--dxf", (dir / "run.dxf").string(), "--layer", GetParam().layer});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("\"contours\": 0,"), std::string::npos) << check.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SvgAndDxf,
    ::testing::Values(
        SvgCase{"Upright", {"--font", "ＭＳ Ｐ明朝", "袋文字"}, "0"},
        SvgCase{"MirroredUpsideDown", {"--font", "DejaVu Sans", "--height", "-200", "--width", "-1", "gAj"}, "0"},
        SvgCase{
            "HatchedOblique", {"--font", "IPAGothic", "--hatch", "--pitch", "3", "--oblique", "15", "Oо"}, "Hatch 1"},
        SvgCase{"SmallWithJapaneseLayer", {"--font", "Noto Sans CJK JP", "--height", "5", "あい"}, "図面 A&B"},
        SvgCase{"SignColumnOffsetAngledHatch",
                {"--font", "IPAGothic", "--vertical", "--offset", "6", "--offset-merge", "--hatch", "--hatch-angle",
                 "30", "--pitch", "4", "--direction", "cw", "看板\nAB"},
                "0"},
        SvgCase{"SignKernedSpacedTolerance",
                {"--font", "DejaVu Sans", "--kerning", "--spacing", "3", "--tolerance", "0.1", "--offset", "-1",
                 "--join", "miter", "AVTo"},
                "0"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SvgOutput, HatchLinesAloneStillFitTheViewBox) {
    test::TempDir dir;
    const auto dxf = dir / "o.dxf";
    const auto svg = dir / "o.svg";
    for (const auto& out : {dxf, svg})
        ASSERT_EQ(RunCli({"--font", "DejaVu Sans", "--no-outline", "--pitch", "4", "O8", "-o", out.string()}).exitCode,
                  0);
    const test::CommandResult check = CheckSvg(svg, {"--dxf", dxf.string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("\"contours\": 0,"), std::string::npos) << check.output;
}

// Drawn by a real renderer at 96 dpi, the picture has the lettering's size
// in millimetres and the ink reaches every edge: the viewBox fits it and y
// runs the right way.
TEST(SvgOutput, RendersAtItsSizeInMillimetres) {
    test::TempDir dir;
    const auto svg = dir / "size.svg";
    ASSERT_EQ(RunCli({"--font", "IPAMincho", "--height", "40", "--hatch", "Rim袋", "-o", svg.string()}).exitCode, 0);
    const test::CommandResult check = CheckSvg(svg, {"--render", (dir / "size.png").string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(SvgOutput, TheFormatFollowsTheExtensionOrTheOption) {
    test::TempDir dir;
    const std::string svgStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"";
    const std::string dxfStart = "  0\r\nSECTION\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const std::string& start;
    };
    const std::vector<Case> cases{
        {"upper-case extension", {"-o", (dir / "A.SVG").string()}, svgStart},
        {"option over the extension", {"--format", "dxf", "-o", (dir / "b.svg").string()}, dxfStart},
        {"option without extension", {"--format", "Svg", "-o", (dir / "c").string()}, svgStart},
        {"no extension", {"-o", (dir / "d").string()}, dxfStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"A"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CommandResult result = RunCli(args);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(test::ReadFileBytes(c.args.back()).rfind(c.start, 0), 0u);
    }
}

TEST(SvgOutput, StandardOutputTakesSvgWithTheOptionAndStaysDxfWithout) {
    test::TempDir dir;
    ASSERT_EQ(RunCli({"袋", "--hatch", "-o", (dir / "f.svg").string()}).exitCode, 0);
    const test::CommandResult svg = RunCli({"袋", "--hatch", "--format", "svg", "-o", "-"});
    ASSERT_EQ(svg.exitCode, 0);
    EXPECT_TRUE(svg.output == test::ReadFileBytes(dir / "f.svg"));
    const test::CommandResult dxf = RunCli({"袋", "-o", "-"});
    EXPECT_EQ(dxf.output.rfind("  0\r\nSECTION\r\n", 0), 0u);
}

TEST(SvgOutput, FormatWithoutAFileIsAUsageError) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"A", "--format", "svg"}, std::vector<std::string>{"A", "--cad", "--format", "svg"},
          std::vector<std::string>{"A", "--format", "pdf", "-o", "x"},
          std::vector<std::string>{"--list-fonts", "--format", "svg"}}) {
        const test::CommandResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 2) << args.back() << ": " << result.output;
    }
}

// A failed SVG run names what to change and leaves the old file alone.
TEST(SvgOutput, BadInputNamesTheSvgFileAndKeepsTheOldOne) {
    test::TempDir dir;
    const auto out = dir / "keep.svg";
    test::WriteFileBytes(out, "keep me");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases{
        {{"A", "--layer", "a\tb"},
         "画層名 'a<U+0009>b' は SVG ファイルの画層名に使えません (制御文字 U+0009 を含みます)"},
        {{"A", "--height", "1e300", "--width", "1e10"}, "座標が大きすぎて SVG ファイルに書けません"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out.string()});
        const test::CommandResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_EQ(test::ReadFileBytes(out), "keep me");
    }
    // What no DXF layer may hold, XML holds: the label keeps it exactly.
    const auto svg = dir / "markup.svg";
    ASSERT_EQ(RunCli({"A", "--layer", "図面<1>/\"?", "-o", svg.string()}).exitCode, 0);
    const test::CommandResult check = CheckSvg(svg, {"--layer", "図面<1>/\"?"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
}  // namespace rimtext
