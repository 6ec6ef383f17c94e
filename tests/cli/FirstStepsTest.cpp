// rimtext-cli as a new user meets it: the face list, usage errors in the
// tool's language, progress on a terminal, and a first CAD-mode run
// without a host CAD.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::Cli;
using test::RunCli;

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ListFonts, WindowsFacesFirstThenEachFaceAndStyleOnce) {
    const test::CommandResult result = RunCli({"--list-fonts"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> lines = Lines(result.output);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "ＭＳ 明朝\t→ IPAMincho");
    EXPECT_EQ(lines[1], "ＭＳ Ｐ明朝\t→ IPAPMincho");
    std::vector<std::pair<std::string, std::string>> faces;
    for (std::size_t i = 8; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string family, style, file;
        std::getline(fields, family, '\t');
        std::getline(fields, style, '\t');
        std::getline(fields, file, '\t');
        const fs::path path = file.substr(0, file.find(" ("));
        EXPECT_TRUE(fs::exists(path)) << lines[i];
        faces.emplace_back(family, style);
    }
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
    EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end()) << "a face and style twice";
    EXPECT_NE(std::find(faces.begin(), faces.end(), std::pair<std::string, std::string>("IPAPMincho", "Regular")),
              faces.end());
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// Usage errors exit 2 and say, in the tool's language, what is wrong.
TEST_P(UsageErrors, ExitTwoWithAMessage) {
    const test::CommandResult result = RunCli(GetParam().args);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("rimtext-cli --help"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("The following"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    ::testing::Values(
        UsageCase{"AnswerWithoutConvert", {"--answer", "yes", "A", "-o", "/dev/null"}, "--convert"},
        UsageCase{"ListFontsWithAText", {"--list-fonts", "A"}, "--list-fonts"},
        UsageCase{"UnknownOption", {"A", "--bogus", "-o", "/dev/null"}, "知らない引数があります: --bogus"},
        UsageCase{"AnswerNeitherYesNorNo", {"--convert", "--answer", "maybe"}, "'maybe' は使えません (yes または no)"},
        UsageCase{"NoOutput", {"A"}, "-o FILE"}, UsageCase{"TextWithConvert", {"--convert", "A"}, "TEXT"}),
    [](const auto& row) { return std::string(row.param.name); });

// A run that takes longer than a second shows how far it has got, on a
// terminal only. The run is held up by a reader that waits before it drains
// the output FIFO, so the test does not hang on how fast this machine is.
TEST(Progress, OnATerminalOnly) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "needs script (bsdutils) for a terminal";
    test::TempDir dir;
    const std::string text = "袋文字鬱龍亜唖娃阿哀愛挨姶逢葵茜穐悪握渥旭葦芦鯵梓圧斡扱宛姐虻飴絢綾鮎或粟袷安庵按暗案";
    const std::vector<std::string> args = {Cli(), "--hatch", "--pitch", "0.02", text, "-o", (dir / "a.dxf").string()};
    const test::CommandResult plain = test::RunCommand(args);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(plain.output, "");

    const fs::path fifo = dir / "slow.fifo";
    std::string command =
        "mkfifo '" + fifo.string() + "' && { (exec 3<'" + fifo.string() + "'; sleep 1.5; cat <&3 >/dev/null) & ";
    for (std::size_t i = 0; i + 1 < args.size(); ++i) command += "'" + args[i] + "' ";
    command += "'" + fifo.string() + "'; status=$?; wait; exit $status; }";
    const test::CommandResult terminal = test::RunCommand({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(terminal.exitCode, 0) << terminal.output;
    EXPECT_NE(terminal.output.find("作成中"), std::string::npos) << terminal.output;
}

// A fresh start without a host CAD: the host's message, and the way on.
TEST(FirstCadRun, WithoutAHostTellsHowToWriteAFile) {
    test::TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--cad", "AB"}, {"--convert"}}) {
        std::vector<std::string> command = {"/usr/bin/env", "RIMTEXT_HOST_DIR=" + (dir / "hosts").string(), Cli()};
        command.insert(command.end(), args.begin(), args.end());
        const test::CommandResult result = test::RunCommand(command);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("は登録されていません"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("-o FILE"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("rimtext-host DRAWING.dxf"), std::string::npos) << result.output;
    }
}

// With -o the file is chosen already; the TEXT of --convert is picked in
// the host's drawing, so the way on is a host (or --convert-all on a file).
TEST(FirstCadRun, ConvertingIntoAFileWithoutAHostSaysItNeedsTheHost) {
    test::TempDir dir;
    const std::vector<std::string> command = {"/usr/bin/env", "RIMTEXT_HOST_DIR=" + (dir / "hosts").string(),
                                              Cli(),          "--convert",
                                              "-o",           (dir / "out.dxf").string()};
    const test::CommandResult result = test::RunCommand(command);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("は登録されていません"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("-o FILE で"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("-o があっても起動中のホスト CAD が要ります"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("--convert-all DRAWING"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dxf"));
}

// The host CAD is looked up by the class --progid names: one registered
// under another ProgID is not taken for it, and the message names the
// class asked for.
TEST(FirstCadRun, LooksTheHostUpByTheProgIdGiven) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path hosts = dir / "hosts";
    fs::create_directory(hosts);
    fs::permissions(hosts, fs::perms::owner_all);
    test::WriteFileBytes(hosts / "AutoCAD.Application.registration", "stand-in\n");
    const std::string hostDir = "RIMTEXT_HOST_DIR=" + hosts.string();

    // Registered, not running: the file is written, nothing inserted.
    const test::CommandResult other =
        test::RunCommand({"/usr/bin/env", hostDir, Cli(), "--cad", "--progid", "AutoCAD.Application", "AB"});
    EXPECT_EQ(other.exitCode, 3) << other.output;
    EXPECT_NE(other.output.find("ホスト CAD が起動していないので"), std::string::npos) << other.output;

    const test::CommandResult bricscad = test::RunCommand({"/usr/bin/env", hostDir, Cli(), "--cad", "AB"});
    EXPECT_EQ(bricscad.exitCode, 1) << bricscad.output;
    EXPECT_NE(bricscad.output.find("BricscadApp.AcadApplication は登録されていません"), std::string::npos)
        << bricscad.output;
}

TEST(FirstCadRun, ProgIdOnlyWithTheHost) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--progid", "AutoCAD.Application", "AB", "-o", (dir / "a.dxf").string()}, "--progid は --cad か --convert"},
        {{"--cad", "--progid", "", "AB"}, "--progid: ProgID が空です"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {Cli()};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const test::CommandResult result = test::RunCommand(command);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
    EXPECT_FALSE(fs::exists(dir / "a.dxf"));
}

}  // namespace
}  // namespace rimtext
