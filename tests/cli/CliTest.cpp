// The command-line tool end to end, with the real fonts and ezdxf.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

std::string Cli() { return (test::BinaryDir() / "bin" / "rimtext-cli").string(); }

test::CommandResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), Cli());
    return test::RunCommand(args);
}

std::string Summary(const std::filesystem::path& dxf) {
    const test::CommandResult result = test::RunCommand(
        {test::Python3(), (test::SourceDir() / "tests/support/check_dxf.py").string(), dxf.string(),
         "--summary"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

TEST(Cli, TopOfAIsTheHeightInTheDefaultFace) {
    test::TempDir dir;
    for (const auto& [height, top] : std::vector<std::pair<std::string, std::string>>{
             {"200.0", "\"max_vertex_y\": 200.0"}, {"50", "\"max_vertex_y\": 50.0"}}) {
        const auto out = dir / ("A" + height + ".dxf");
        const test::CommandResult result = RunCli({"A", "--height", height, "-o", out.string()});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(Summary(out).find(top), std::string::npos) << Summary(out);
    }
}

TEST(Cli, JapaneseTextAndLayerLoadInARealReader) {
    test::TempDir dir;
    const auto out = dir / "袋文字.dxf";
    const test::CommandResult result =
        RunCli({"袋文字", "--layer", "図面", "--subdivisions", "3", "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string summary = Summary(out);
    EXPECT_NE(summary.find("\"layers\": [\"図面\"]"), std::string::npos) << summary;
    EXPECT_NE(test::ReadFileBytes(out).find("  8\r\n\x90\x7d\x96\xca\r\n"), std::string::npos);
}

TEST(Cli, NoOutlineMeansHatchLinesOnly) {
    test::TempDir dir;
    const auto out = dir / "o.dxf";
    const test::CommandResult result = RunCli({"O", "--no-outline", "--pitch", "5", "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string summary = Summary(out);
    EXPECT_NE(summary.find("\"LINE\""), std::string::npos) << summary;
    EXPECT_EQ(summary.find("POLYLINE"), std::string::npos) << summary;
}

TEST(Cli, BadInputExitsOneWithOneLineAndTouchesNoFile) {
    test::TempDir dir;
    const auto out = dir / "keep.dxf";
    test::WriteFileBytes(out, "keep me");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"A", "--height", "abc", "-o", out.string()},
          std::vector<std::string>{"A", "--hatch", "--pitch", "0", "-o", out.string()},
          std::vector<std::string>{"   ", "-o", out.string()}}) {
        const test::CommandResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
    EXPECT_EQ(test::ReadFileBytes(out), "keep me");
}

TEST(Cli, UsageErrorsExitTwo) {
    EXPECT_EQ(RunCli({"A", "--bogus", "-o", "/dev/null"}).exitCode, 2);
    EXPECT_EQ(RunCli({"A"}).exitCode, 2);
    EXPECT_EQ(RunCli({}).exitCode, 2);
}

TEST(Cli, DashWritesTheDocumentToStandardOutput) {
    const test::CommandResult result = RunCli({"I", "-o", "-"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.rfind("  0\r\nSECTION\r\n  2\r\nHEADER\r\n", 0), 0u);
    EXPECT_EQ(result.output.substr(result.output.size() - 10), "  0\r\nEOF\r\n");
}

TEST(Cli, ListFontsShowsTheAliasTargetsWithTheirFiles) {
    const test::CommandResult result = RunCli({"--list-fonts"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("IPAPMincho"), std::string::npos);
    EXPECT_NE(result.output.find(".ttf"), std::string::npos);
}

}  // namespace
}  // namespace rimtext
