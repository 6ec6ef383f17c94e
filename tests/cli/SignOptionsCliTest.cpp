// rimtext-cli's lettering options for sign makers: what the command line
// refuses, what it leaves as it was, and files a real reader accepts.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::Cli;
using test::RunCli;

struct MisuseCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;  // a piece of the one-line message
};
void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

class SignOptionMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(SignOptionMisuse, IsRefusedWithAMessageAndNoFile) {
    test::TempDir dir;
    const auto out = dir / "sign.dxf";
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"-o", out.string()});
    const test::CommandResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.output;
    EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignOptionMisuse,
    ::testing::Values(
        MisuseCase{"ToleranceWithSubdivisions", {"A", "--tolerance", "0.1", "--subdivisions", "3"}, 2, "--tolerance"},
        MisuseCase{"JoinWithoutOffset", {"A", "--join", "miter"}, 2, "--offset"},
        MisuseCase{"OffsetOnlyWithoutOffset", {"A", "--offset-only"}, 2, "--offset"},
        MisuseCase{"MergeWithoutOffset", {"A", "--offset-merge"}, 2, "--offset"},
        MisuseCase{"LatinWithoutVertical", {"A", "--vertical-latin", "rotate"}, 2, "--vertical"},
        MisuseCase{"AngleWithoutHatch", {"A", "--hatch-angle", "30"}, 2, "--hatch"},
        MisuseCase{"UnknownJoin", {"A", "--offset", "1", "--join", "bevel"}, 2, "bevel"},
        MisuseCase{"UnknownDirection", {"A", "--direction", "left"}, 2, "left"},
        MisuseCase{"WithConvertAll", {"--convert-all", "x.dxf", "--kerning"}, 2, "--convert-all"},
        MisuseCase{"OffsetNotANumber", {"A", "--offset", "abc"}, 1, "縁取り幅"},
        MisuseCase{"ToleranceZero", {"A", "--tolerance", "0"}, 1, "許容誤差"},
        MisuseCase{"ToleranceNegative", {"A", "--tolerance", "-1"}, 1, "許容誤差"},
        MisuseCase{"SpacingNotFinite", {"A", "--spacing", "inf"}, 1, "文字間隔"},
        MisuseCase{"ToleranceTooFine", {"--font", "IPAGothic", "S", "--tolerance", "1e-9"}, 1, "許容誤差"},
        // An empty value is no number: the error names it, never the default.
        MisuseCase{"SpacingEmpty", {"A", "--spacing", ""}, 1, "文字間隔: '' は数値ではありません"},
        MisuseCase{"LineSpacingEmpty", {"A", "--line-spacing", ""}, 1, "行間: '' は数値ではありません"},
        MisuseCase{"OffsetEmpty", {"A", "--offset", ""}, 1, "縁取り幅: '' は数値ではありません"},
        MisuseCase{
            "OffsetEmptyWithJoin", {"A", "--offset", "", "--join", "miter"}, 1, "縁取り幅: '' は数値ではありません"},
        MisuseCase{
            "HatchAngleEmpty", {"A", "--hatch", "--hatch-angle", ""}, 1, "ハッチング角度: '' は数値ではありません"},
        MisuseCase{"ToleranceEmpty", {"A", "--tolerance", ""}, 1, "許容誤差: '' は数値ではありません"},
        MisuseCase{"MergedBoardLongerThanASign",
                   {std::string(4001, 'I'), "--offset", "1", "--offset-merge"},
                   1,
                   "4000 文字までです (4001 文字あります)"}),
    [](const auto& row) { return std::string(row.param.name); });

// Options that come to nothing leave the window's road and its bytes.
TEST(SignOptions, ThatComeToNothingKeepTheBytes) {
    test::TempDir dir;
    const std::vector<std::string> base{"--font", "IPAGothic", "--hatch", "袋A"};
    ASSERT_EQ(RunCli({"--font", "IPAGothic", "--hatch", "袋A", "-o", (dir / "plain.dxf").string()}).exitCode, 0);
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--hatch-angle", "0"}, std::vector<std::string>{"--offset", "0"},
          std::vector<std::string>{"--spacing", "0"}, std::vector<std::string>{"--line-spacing", "3"}}) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", (dir / "same.dxf").string()});
        ASSERT_EQ(RunCli(args).exitCode, 0) << extra.front();
        EXPECT_TRUE(test::ReadFileBytes(dir / "plain.dxf") == test::ReadFileBytes(dir / "same.dxf")) << extra.front();
    }
}

TEST(SignOptions, AllTogetherWriteADrawingEzdxfAccepts) {
    test::TempDir dir;
    const auto out = dir / "sign.dxf";
    const test::CommandResult result = RunCli({"--font",
                                               "Noto Sans CJK JP",
                                               "--vertical",
                                               "--vertical-latin",
                                               "rotate",
                                               "--kerning",
                                               "--proportional",
                                               "--spacing",
                                               "2",
                                               "--line-spacing",
                                               "1.2",
                                               "--offset",
                                               "4",
                                               "--join",
                                               "square",
                                               "--offset-merge",
                                               "--hatch",
                                               "--hatch-angle",
                                               "60",
                                               "--pitch",
                                               "5",
                                               "--direction",
                                               "ccw",
                                               "--tolerance",
                                               "0.2",
                                               "縦書き「看板」。\nAVTo 2024",
                                               "-o",
                                               out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");  // the line break is no missing character
    EXPECT_EQ(test::EzdxfAuditErrors(out), "");
    const std::string dxf = test::ReadFileBytes(out);
    EXPECT_GT(test::CountDxfEntities(dxf, "POLYLINE"), 20u);
    EXPECT_GT(test::CountDxfEntities(dxf, "LINE"), 100u);
}

}  // namespace
}  // namespace rimtext
