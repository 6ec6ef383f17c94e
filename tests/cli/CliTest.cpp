// The command-line tool end to end, with the real fonts and ezdxf.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::Cli;
using test::RunCli;

std::string Summary(const std::filesystem::path& dxf) {
    const test::CommandResult result = test::RunCommand(
        {test::Python3(), (test::SourceDir() / "tests/support/check_dxf.py").string(), dxf.string(), "--summary"});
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
    const test::CommandResult result = RunCli({"袋文字", "--layer", "図面", "--subdivisions", "3", "-o", out.string()});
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
          std::vector<std::string>{"   ", "-o", out.string()},
          std::vector<std::string>{"A", "--font", "NoSuchFace", "-o", out.string()},
          std::vector<std::string>{"A", "--height", "1e300", "--width", "1e10", "-o", out.string()},
          std::vector<std::string>{"Oо鬱袋S", "--subdivisions", "100", "-o", out.string()},
          std::vector<std::string>{"A", "--subdivisions", "2147483647", "-o", out.string()},
          std::vector<std::string>{"A", "--layer", "0\r\n  0\r\nEOF", "-o", out.string()},
          std::vector<std::string>{"A", "--layer", "caf\u00e9", "-o", out.string()}}) {
        const test::CommandResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
    EXPECT_EQ(test::ReadFileBytes(out), "keep me");
}

// The command line has no font button: its way to a face is --font.
TEST(Cli, UnknownFaceNamesTheFaceAndHowToListTheFaces) {
    test::TempDir dir;
    const auto out = dir / "f.dxf";
    for (const char* face : {"NoSuchFace", ""}) {
        const test::CommandResult result = RunCli({"--font", face, "袋", "-o", out.string()});
        EXPECT_EQ(result.exitCode, 1);
        if (*face != '\0') {
            EXPECT_NE(result.output.find("'NoSuchFace'"), std::string::npos) << result.output;
        }
        EXPECT_NE(result.output.find("rimtext-cli --list-fonts で確かめ, --font で選べます"), std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("ボタン"), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// An empty number option gives no value: it is the error that names it,
// with or without hatching, and no file is touched.
TEST(Cli, EmptyNumberOptionIsAnErrorNamingIt) {
    test::TempDir dir;
    const auto out = dir / "keep.dxf";
    test::WriteFileBytes(out, "keep me");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Case& c : {Case{{"--height", ""}, "文字高さ: '' は数値ではありません"},
                          Case{{"--height", "", "--hatch"}, "文字高さ: '' は数値ではありません"},
                          Case{{"--width", ""}, "横幅係数: '' は数値ではありません"},
                          Case{{"--oblique", ""}, "傾斜角度: '' は数値ではありません"},
                          Case{{"--subdivisions", ""}, "曲線分割数: '' は整数ではありません"},
                          Case{{"--pitch", "", "--hatch"}, "ﾋﾟｯﾁ: '' は数値ではありません"}}) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"A", "-o", out.string()});
        const test::CommandResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_EQ(result.output, std::string("rimtext-cli: ") + c.message + "\n");
    }
    EXPECT_EQ(test::ReadFileBytes(out), "keep me");
}

std::size_t PolylineCount(const std::string& dxf) {
    std::size_t count = 0;
    for (std::size_t at = dxf.find("\r\nPOLYLINE\r\n"); at != std::string::npos;
         at = dxf.find("\r\nPOLYLINE\r\n", at + 1))
        ++count;
    return count;
}

// The 255 units belong to the window's text box: the command line letters
// its whole text.
TEST(Cli, LettersTheWholeText) {
    test::TempDir dir;
    ASSERT_EQ(RunCli({"I", "-o", (dir / "one.dxf").string()}).exitCode, 0);
    const std::size_t perLetter = PolylineCount(test::ReadFileBytes(dir / "one.dxf"));
    ASSERT_GT(perLetter, 0u);
    for (const std::size_t length : {255u, 256u, 1000u}) {
        const auto out = dir / ("long" + std::to_string(length) + ".dxf");
        const test::CommandResult result = RunCli({std::string(length, 'I'), "-o", out.string()});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(PolylineCount(test::ReadFileBytes(out)), length * perLetter) << length;
    }
}

// A line of 100,000 characters is lettered glyph by glyph into the file as
// it goes: the run keeps within a small address space (unless the
// sanitizers, which reserve their own, are on).
TEST(Cli, AHundredThousandCharacterLineRunsInBoundedMemory) {
    const std::string text(100000, 'I');
    const std::string limit = test::kSanitizedBuild ? "unlimited" : "262144";  // KiB
    const test::CommandResult result =
        test::RunCommand({"/bin/sh", "-c", "ulimit -v " + limit + "; exec \"$0\" \"$1\" -o /dev/null", Cli(), text});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

// Nothing a run reports may be the standard library's English text.
TEST(Cli, ErrorMessagesAreTheProgramsOwn) {
    test::TempDir dir;
    const test::CommandResult result =
        RunCli({"A", "--height", "1e308", "--width", "100", "-o", (dir / "a.dxf").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("文字高さ '1e308', 横幅係数 '100', 傾斜角度 '0.0'"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("DXF real"), std::string::npos) << result.output;

    // The system's reasons too: a folder that is not there.
    const std::string missing = (dir / "missing" / "a.dxf").string();
    const test::CommandResult noFolder = RunCli({"A", "-o", missing});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_EQ(noFolder.output, "rimtext-cli: " + missing + " に書き込めません (ファイルまたはフォルダがありません)\n");
}

TEST(Cli, CharactersTheFaceLacksAreNamedAndDrawnAsItsBox) {
    test::TempDir dir;
    const auto out = dir / "a.dxf";
    const test::CommandResult result = RunCli({"--font", "DejaVu Sans", "A袋 A", "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("袋 (U+888B)"), std::string::npos) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_NE(Summary(out).find("\"POLYLINE\""), std::string::npos);
    EXPECT_EQ(RunCli({"--font", "IPAGothic", "A袋", "-o", out.string()}).output, "");
}

struct PinnedCase {
    const char* name;
    std::vector<std::string> args;
    const char* sha256;
};
void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }

class PinnedFiles : public ::testing::TestWithParam<PinnedCase> {};

// Ordinary lettering keeps its exact bytes from one version to the next:
// upright, mirrored and upside down, hatched or not, in the faces users
// letter in most. The hashes come from the fonts of Debian 12.
TEST_P(PinnedFiles, KeepTheirBytes) {
    test::TempDir dir;
    const auto out = dir / "pinned.dxf";
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"-o", out.string()});
    const test::CommandResult result = RunCli(args);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const test::CommandResult sum = test::RunCommand({"/usr/bin/sha256sum", out.string()});
    ASSERT_EQ(sum.exitCode, 0) << sum.output;
    EXPECT_EQ(sum.output.substr(0, 64), GetParam().sha256);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PinnedFiles,
    ::testing::Values(PinnedCase{"MsPMincho",
                                 {"--font", "ＭＳ Ｐ明朝", "袋文字"},
                                 "559fe4409835fc2be20f8e08d6f1c5b906eef2074ae0f80e32552f28c1588813"},
                      PinnedCase{"IpaGothicTurnedHatched",
                                 {"--font", "IPAGothic", "--height", "-200", "--width", "-1", "--hatch", "AutoCAD"},
                                 "5c3da42fa66a41f393af463d8458f8bbd30263ccfd56ae36bb25fdf4892e2694"},
                      PinnedCase{"DejaVuMirrored",
                                 {"--font", "DejaVu Sans", "--width", "-1", "Rimtext 1.5"},
                                 "905e2ed0fd82c5536c86b1802141190e1bc1acfe3eac8d960ecfaa45d5804431"},
                      PinnedCase{
                          "NotoUpsideDownHatched",
                          {"--font", "Noto Sans CJK JP", "--height", "-200", "--hatch", "--pitch", "3", "あいう"},
                          "bba5a5fbb72d566dc809172d8207c81da9b974b320e9025de956dbbffca78d9e"},
                      PinnedCase{"IpaMinchoFineHatch",
                                 {"--font", "IPAMincho", "--hatch", "--pitch", "0.7", "Oо鬱袋S"},
                                 "2528e7db08ceca13191109abd7ae9d2e0ea8479cae8a5bfd891fc7eb6ab09d71"},
                      PinnedCase{"NotoMirroredOblique",
                                 {"--font", "Noto Sans CJK JP", "--width", "-0.8", "--oblique", "12", "袋文字"},
                                 "fb5c859ebe933eb3fda6fd9c694f16bb5e0251e48498c4a84b423192cb26c5ae"},
                      PinnedCase{"DejaVuHatchOnlyOblique",
                                 {"--font", "DejaVu Sans", "--oblique", "15", "--no-outline", "--pitch", "4", "gAj"},
                                 "128430b53623d0ba271d48800c8d48ed0ec032d72c60d57be790b8f27535c32f"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Cli, UsageErrorsExitTwo) {
    EXPECT_EQ(RunCli({"A", "--bogus", "-o", "/dev/null"}).exitCode, 2);
    EXPECT_EQ(RunCli({"A"}).exitCode, 2);
    EXPECT_EQ(RunCli({}).exitCode, 2);
}

// Usage errors in the tool's words: what is missing or wrong, with the
// option's name, and no English of the parser's.
TEST(Cli, UsageErrorsNameTheirOptionInJapanese) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Case& c :
         {Case{{"-o", "/dev/null"}, "袋文字にする文字 (TEXT) を指定してください"},
          Case{{"--cad"}, "袋文字にする文字 (TEXT) を指定してください"},
          Case{{"A", "--format", "pdf", "-o", "a.pdf"}, "--format: 'pdf' は使えません (dxf または svg)"},
          Case{{"--convert", "--answer", "maybe"}, "--answer: 'maybe' は使えません (yes または no)"},
          Case{{"A", "-o", "/dev/null", "--height"}, "--height の値がありません"},
          Case{{"A", "-o", "/dev/null", "--height", "1", "--height", "2"}, "--height は 1 回だけ指定できます"}}) {
        const test::CommandResult result = RunCli(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.output, std::string("rimtext-cli: ") + c.message +
                                     "\nrimtext-cli: 使い方は rimtext-cli --help で見られます\n");
    }
    // A text given but blank is bad input, not a usage error.
    EXPECT_EQ(RunCli({" ", "-o", "/dev/null"}).exitCode, 1);
}

// Columns as a terminal shows them: kanji and kana two wide.
std::size_t ShownWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
        width += (code >= 0x3000 && code <= 0x9FFF) || (code >= 0xFF01 && code <= 0xFF60) ? 2 : 1;
        i += length;
    }
    return width;
}

// Every option's description starts in the same column, Japanese value
// names or not.
TEST(Cli, HelpColumnsLineUp) {
    const test::CommandResult result = RunCli({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    std::istringstream lines(result.output);
    std::set<std::size_t> columns;
    std::size_t options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        const std::size_t gap = line.find("  ", 2);
        if (gap == std::string::npos) continue;  // the description is on the next line
        const std::size_t start = line.find_first_not_of(' ', gap);
        columns.insert(ShownWidth(line.substr(0, start)));
        ++options;
    }
    EXPECT_GT(options, 15u);
    EXPECT_EQ(columns, std::set<std::size_t>{26}) << result.output;
}

TEST(Cli, DashWritesTheDocumentToStandardOutput) {
    const test::CommandResult result = RunCli({"I", "-o", "-"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.rfind("  0\r\nSECTION\r\n  2\r\nHEADER\r\n", 0), 0u);
    EXPECT_EQ(result.output.substr(result.output.size() - 10), "  0\r\nEOF\r\n");
}

std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Cli, StandardOutputThatRefusesTheDocumentExitsOneWithAMessage) {
    struct Case {
        const char* name;
        int (*open)();
    };
    const Case cases[] = {
        {"full device", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }},
        {"pipe without a reader",
         [] {
             int fds[2];
             if (pipe2(fds, O_CLOEXEC) != 0) return -1;
             close(fds[0]);
             return fds[1];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = c.open();
        ASSERT_GE(fd, 0);
        const test::CommandResult result = test::RunCommandWithStdout({Cli(), "袋", "-o", "-"}, fd);
        close(fd);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("標準出力 に書き込めません"), std::string::npos) << result.output;
        EXPECT_EQ(LineCount(result.output), 1u) << result.output;
    }
}

// Run as root, a replaced device would be a regular file afterwards.
TEST(Cli, DevicesAreWrittenInPlaceAndNeverReplaced) {
    struct Case {
        const char* device;
        int exitCode;
        const char* message;
    };
    for (const Case& c : {Case{"/dev/null", 0, ""},  // a dry run
                          Case{"/dev/full", 1, "/dev/full に書き込めません (ディスクの空きがありません)"}}) {
        SCOPED_TRACE(c.device);
        struct stat before {};
        ASSERT_EQ(stat(c.device, &before), 0);
        ASSERT_TRUE(S_ISCHR(before.st_mode));
        const test::CommandResult result = RunCli({"袋", "-o", c.device});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        struct stat after {};
        ASSERT_EQ(lstat(c.device, &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// A device node of our own, and a link to it, on a tmpfs that only a
// private mount namespace sees.
TEST(Cli, ADeviceNodeStaysADeviceAndALinkToItStaysALink) {
    const std::string unshare = "/usr/bin/unshare";
    if (!std::filesystem::exists(unshare)) GTEST_SKIP() << "no " << unshare;
    std::vector<std::string> command = {unshare, "--mount"};
    if (geteuid() != 0) command.push_back("--map-root-user");
    std::vector<std::string> probe = command;
    probe.push_back("/bin/true");
    const test::CommandResult allowed = test::RunCommand(probe);
    if (allowed.exitCode != 0) GTEST_SKIP() << "unshare is not allowed here: " << allowed.output;

    test::TempDir dir;
    const char* script = R"(
        dir="$1"; cli="$2"
        mount -t tmpfs rimtext "$dir" || exit 77
        mknod -m 0666 "$dir/device" c 1 3 || exit 77
        ln -s device "$dir/link"
        "$cli" A -o "$dir/device" || exit 1
        "$cli" A -o "$dir/link" || exit 1
        stat -c '%F %t:%T %a' "$dir/device"
        stat -c '%F' "$dir/link"
        ls -A "$dir"
    )";
    command.insert(command.end(), {"/bin/sh", "-c", script, "sh", dir.Path().string(), Cli()});
    const test::CommandResult result = test::RunCommand(command);
    if (result.exitCode == 77) GTEST_SKIP() << "no device node can be made here: " << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "character special file 1:3 666\nsymbolic link\ndevice\nlink\n");
}

struct KillCase {
    const char* name;
    int signal;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledWriter : public ::testing::TestWithParam<KillCase> {};

std::size_t EntryCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST_P(KilledWriter, LeavesNoTemporaryFileAndTheTargetAsItWas) {
    const int signal = GetParam().signal;
    test::TempDir dir;
    const auto out = dir / "out.dxf";
    test::WriteFileBytes(out, "keep me");
    // A hatched line that takes seconds and ends as some 100 MB.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "袋文字";
    test::ChildProcess writer({Cli(), text, "--hatch", "--pitch", "0.05", "-o", out.string()});

    // The temporary file is open beside the target while the run works
    // (without a name where the file system allows).
    bool seen = false;
    for (int polls = 0; polls < 60'000 && !seen && !writer.HasEnded(); ++polls) {
        seen = EntryCount(dir.Path()) > 1 || test::WritesUnnamedFileIn(writer.Pid(), dir.Path());
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen) << "no temporary file appeared beside the target";
    writer.Signal(signal);
    const int status = writer.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "wait status " << status << ": the process did not die of the signal";
    EXPECT_EQ(test::ReadFileBytes(out), "keep me");
    EXPECT_EQ(EntryCount(dir.Path()), 1u) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledWriter,
                         ::testing::Values(KillCase{"TERM", SIGTERM}, KillCase{"INT", SIGINT}, KillCase{"HUP", SIGHUP},
                                           KillCase{"KILL", SIGKILL}),
                         [](const ::testing::TestParamInfo<KillCase>& row) { return std::string(row.param.name); });

TEST(Cli, ListFontsShowsTheAliasTargetsWithTheirFiles) {
    const test::CommandResult result = RunCli({"--list-fonts"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("IPAPMincho"), std::string::npos);
    EXPECT_NE(result.output.find(".ttf"), std::string::npos);
}

}  // namespace
}  // namespace rimtext
