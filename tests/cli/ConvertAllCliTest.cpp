// rimtext-cli --convert-all end to end: a drawing made with ezdxf, the
// stand-in host started by the tool itself, the result read back with ezdxf
// and compared with where ezdxf's own text2path puts each TEXT.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The drawing's TEXT cases (make_convert_all_drawing.py), one layer each.
const std::vector<std::string> kTextCases = {"left",     "mirrored",  "center", "right",   "middle",
                                             "topright", "backright", "fit",    "aligned"};

std::string Cli() { return (test::BinaryDir() / "bin" / "rimtext-cli").string(); }

std::string Script(const std::string& name) { return (test::SourceDir() / "tests/cli" / name).string(); }

class ConvertAll : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(temp_ / "tmp");
        MakeDrawing("R2010");
    }
    void MakeDrawing(const std::string& release) {
        const test::CommandResult made =
            test::RunCommand({test::Python3(), Script("make_convert_all_drawing.py"), drawing_.string(), release});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        original_ = test::ReadFileBytes(drawing_);
    }
    // The tool with its private folders under our own TMPDIR, so that we
    // see what it leaves behind.
    test::CommandResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/env", "TMPDIR=" + (temp_ / "tmp").string(), Cli()});
        return test::RunCommand(args);
    }
    Json Check(const fs::path& before, const fs::path& after) const {
        const test::CommandResult checked =
            test::RunCommand({test::Python3(), Script("check_convert_all.py"), before.string(), after.string()});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        // matplotlib may say which fonts it lacks before the report.
        return Json::parse(checked.output.substr(checked.output.find('{')));
    }
    bool NothingLeftInTmp() const { return fs::is_empty(temp_ / "tmp"); }

    test::TempDir temp_;
    fs::path drawing_ = temp_ / "図面.dxf";
    std::string original_;
};

// How a run is asked for, and what it must leave.
struct RunCase {
    std::string name;
    std::string release;
    bool toOutput;       // -o OUT instead of in place
    std::string answer;  // the shape-font question
    std::string summary;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name << " (" << c.release << (c.toOutput ? ", -o" : ", in place") << ", --answer " << c.answer
         << ")";
}

class ConvertAllRuns : public ConvertAll, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ConvertAllRuns, EveryTextBecomesLetteringWhereTheTextSat) {
    const RunCase& c = GetParam();
    MakeDrawing(c.release);
    const fs::path out = temp_ / "out.dxf";
    std::vector<std::string> args = {"--convert-all", drawing_.string(), "--answer", c.answer};
    if (c.toOutput) args.insert(args.end(), {"-o", out.string()});
    const test::CommandResult result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(c.summary + "\n"), std::string::npos) << result.output;
    EXPECT_TRUE(NothingLeftInTmp());

    const fs::path bak = temp_ / "図面.bak";
    const fs::path converted = c.toOutput ? out : drawing_;
    if (c.toOutput) {
        EXPECT_EQ(test::ReadFileBytes(drawing_), original_);
        EXPECT_FALSE(fs::exists(bak));
    } else {
        EXPECT_EQ(test::ReadFileBytes(bak), original_);
    }
    fs::path before = temp_ / "before.dxf";
    test::WriteFileBytes(before, original_);
    const Json report = Check(before, converted);
    const bool shapeFontKept = c.answer == "no";
    EXPECT_EQ(report["texts"], shapeFontKept ? 1 : 0) << report.dump(1);
    EXPECT_EQ(report["mtexts"], c.release == "R12" ? 0 : 1);
    EXPECT_EQ(report["block_texts"], 1);
    EXPECT_EQ(report["audit_errors"], 0);
    EXPECT_EQ(report["layers"]["shx"]["polylines"].get<int>() > 0, !shapeFontKept);
    for (const std::string& name : kTextCases) {
        const Json& layer = report["layers"][name];
        ASSERT_TRUE(layer["lettering"].is_array()) << name << ": no lettering";
        // ezdxf aligns on the font's cap height and descender, the lettering
        // on its own extents: a tenth and a half of the height apart at most.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(layer["lettering"][i].get<double>(), layer["ezdxf"][i].get<double>(), 1.5)
                << name << " extents " << layer.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ConvertAllRuns,
    ::testing::Values(
        RunCase{"InPlace", "R2010", false, "yes",
                "TEXT 10 件を変換, MTEXT 1 件はそのまま, ブロック内の TEXT/MTEXT 1 件はそのまま"},
        RunCase{"ToOutputKeepingShapeFontText", "R2010", true, "no",
                "TEXT 9 件を変換, MTEXT 1 件はそのまま, ブロック内の TEXT/MTEXT 1 件はそのまま, SHX フォントの "
                "TEXT 1 件はそのまま"},
        RunCase{"R12InPlace", "R12", false, "yes",
                "TEXT 10 件を変換, MTEXT 0 件はそのまま, ブロック内の TEXT/MTEXT 1 件はそのまま"}),
    [](const ::testing::TestParamInfo<RunCase>& row) { return row.param.name; });

TEST_F(ConvertAll, LeftTextIsTheSameLetteringAsItsSingleConversion) {
    // "left" is AB袋文字 in ipag.ttf, 10 high, width factor 1: the Create
    // command on those fields makes the same contours.
    const fs::path single = temp_ / "single.dxf";
    const test::CommandResult made = test::RunCommand(
        {Cli(), "AB袋文字", "--font", "ipag.ttf", "--height", "10.0", "--width", "1.00", "-o", single.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_EQ(Run({"--convert-all", drawing_.string(), "--answer", "no"}).exitCode, 0);
    const Json report = Check(temp_ / "図面.bak", drawing_);
    std::size_t polylines = 0;
    for (std::size_t at = 0; (at = test::ReadFileBytes(single).find("POLYLINE\r\n", at)) != std::string::npos; ++at)
        ++polylines;
    EXPECT_EQ(report["layers"]["left"]["polylines"].get<std::size_t>(), polylines);
}

// The stand-in host reads the lettering it inserts for each TEXT with a
// quick reader of its own: it must take the file as ezdxf does.
TEST_F(ConvertAll, HostReadsLetteringFilesAsEzdxfDoes) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--layer", "図面", "--oblique", "10"},
          std::vector<std::string>{"--hatch", "--pitch", "5"}, std::vector<std::string>{"--no-outline"}}) {
        const fs::path file = temp_ / "lettering.dxf";
        std::vector<std::string> args = {Cli(), "袋AB", "-o", file.string()};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(test::RunCommand(args).exitCode, 0);
        const test::CommandResult compared =
            test::RunCommand({test::Python3(), Script("compare_lettering_readers.py"),
                              (test::BinaryDir() / "bin" / "rimtext-host").string(), file.string()});
        EXPECT_EQ(compared.exitCode, 0) << options[0] << ": " << compared.output;
    }
}

// A run that cannot finish leaves the drawing, and no .bak, as they were.
struct FailureCase {
    std::string name;
    std::string drawingBytes;  // empty: the test drawing
    std::string output;        // relative to the test folder; empty: in place
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConvertAllFailures : public ConvertAll, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConvertAllFailures, LeaveTheDrawingAsItWas) {
    const FailureCase& c = GetParam();
    if (!c.drawingBytes.empty()) {
        test::WriteFileBytes(drawing_, c.drawingBytes);
        original_ = c.drawingBytes;
    }
    std::vector<std::string> args = {"--convert-all", drawing_.string(), "--answer", "yes"};
    if (!c.output.empty()) args.insert(args.end(), {"-o", (temp_ / c.output).string()});
    const test::CommandResult result = Run(args);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(test::ReadFileBytes(drawing_), original_);
    EXPECT_FALSE(fs::exists(temp_ / "図面.bak"));
    EXPECT_TRUE(NothingLeftInTmp());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertAllFailures,
    ::testing::Values(FailureCase{"BrokenDrawing", "  0\nSECTION\n  2\nENTITIES\nnot a dxf\n", "", "を開けません"},
                      FailureCase{"OutputFolderMissing", "", "missing/out.dxf", "missing/out.dxf"},
                      FailureCase{"OutputIsAFolder", "", "tmp", "tmp"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

// Characters the face lacks are drawn as its missing-glyph box, as a single
// --convert draws them; the run names them, once for the whole drawing.
TEST_F(ConvertAll, NamesTheCharactersAFaceLacksOnce) {
    const char* script = R"(
import sys, ezdxf
doc = ezdxf.new("R2010")
doc.styles.add("TTF", font="ipag.ttf")
for i, text in enumerate(["A\u2708", "B\u2708", "OK"]):
    doc.modelspace().add_text(text, dxfattribs={"style": "TTF", "height": 5, "insert": (0, 10 * i)})
doc.saveas(sys.argv[1])
)";
    const test::CommandResult made = test::RunCommand({test::Python3(), "-c", script, drawing_.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const test::CommandResult result = Run({"--convert-all", drawing_.string(), "-o", (temp_ / "out.dxf").string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string named = "✈ (U+2708)";
    const std::size_t first = result.output.find(named);
    ASSERT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(named, first + 1), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("'ipag.ttf' (IPAGothic)"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("TEXT 3 件を変換"), std::string::npos) << result.output;
}

// The processes whose command line holds `text`.
std::vector<pid_t> ProcessesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// A host socket somewhere under `folder`: the run's own host is up.
bool HostListensUnder(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".sock") return true;
    return false;
}

struct KillCase {
    std::string name;
    int signal;
    bool whileTheHostStarts;  // else once it listens
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class ConvertAllKilled : public ConvertAll, public ::testing::WithParamInterface<KillCase> {};

// Killed while its host converts, or while it is still starting: the
// drawing as it was, and neither the host nor the private folder with the
// drawing's copy left behind.
TEST_P(ConvertAllKilled, LeavesNoHostAndNoPrivateFolder) {
    const int signal = GetParam().signal;
    const test::CommandResult made = test::RunCommand(
        {test::Python3(), Script("make_convert_all_drawing.py"), drawing_.string(), "R2010", "300"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    original_ = test::ReadFileBytes(drawing_);
    const fs::path tmp = temp_ / "tmp";
    test::ChildProcess::Options options;
    options.environment = {{"TMPDIR", tmp.string()}};
    test::ChildProcess run({Cli(), "--convert-all", drawing_.string(), "--answer", "yes"}, options);
    auto ready = [&] {
        return GetParam().whileTheHostStarts ? !ProcessesMentioning(tmp.string()).empty() : HostListensUnder(tmp);
    };
    bool isReady = false;
    for (int polls = 0; polls < 60'000 && !isReady && !run.HasEnded(); ++polls) {
        isReady = ready();
        if (!isReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(isReady) << "the run's host never came up";
    run.Signal(signal);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
    EXPECT_EQ(test::ReadFileBytes(drawing_), original_);
    EXPECT_FALSE(fs::exists(temp_ / "図面.bak"));
    if (signal == SIGKILL) {
        // Nothing runs in the killed process; its host notices on its own.
        for (int polls = 0; polls < 600 && !ProcessesMentioning(tmp.string()).empty(); ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
        EXPECT_TRUE(NothingLeftInTmp());
    }
    EXPECT_TRUE(ProcessesMentioning(tmp.string()).empty()) << "the run's host is still running";
}

INSTANTIATE_TEST_SUITE_P(Signals, ConvertAllKilled,
                         ::testing::Values(KillCase{"TERM", SIGTERM, false}, KillCase{"INT", SIGINT, false},
                                           KillCase{"HUP", SIGHUP, false}, KillCase{"KILL", SIGKILL, false},
                                           KillCase{"TERMWhileTheHostStarts", SIGTERM, true},
                                           KillCase{"KILLWhileTheHostStarts", SIGKILL, true}),
                         [](const ::testing::TestParamInfo<KillCase>& row) { return row.param.name; });

TEST_F(ConvertAll, MissingDrawingIsNamed) {
    const test::CommandResult result = Run({"--convert-all", (temp_ / "nothing.dxf").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("nothing.dxf' がありません"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace rimtext
