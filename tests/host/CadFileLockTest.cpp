// Runs of CAD mode take turns with the file beside the executable: the lock
// is held from before the file is written until the host is idle after
// inserting it, released however the run ends, and several runs against
// one host each insert their own lettering exactly once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "create/CadMode.h"
#include "create/CreateCommand.h"
#include "base/DocumentOutput.h"
#include "base/UserError.h"
#include "platform/files/FileLock.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "platform/files/TextEncoding.h"
#include "tests/convert/FakeHost.h"
#include "tests/host/HostFixture.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;
using test::Json;

// True when some other holder has the lock on `lockFile` now.
bool LockedElsewhere(const fs::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // drops the lock if this probe got it
    return locked;
}

// Notes whether the lock was held at the moments that matter.
class LockWatchingUi final : public CreateUi {
public:
    explicit LockWatchingUi(fs::path lockFile) : lockFile_(std::move(lockFile)) {}
    std::optional<fs::path> ChooseDxfFile(const std::u16string&) override { return std::nullopt; }
    void ShowMessage(const std::string&) override {}
    void Sleep(int) override { heldWhileWaiting.push_back(LockedElsewhere(lockFile_)); }
    std::vector<bool> heldWhileWaiting;

private:
    fs::path lockFile_;
};

struct LockCase {
    const char* name;
    std::string failingCall;  // the host call that fails, "" for none
    bool fromConversion;
    bool throws;  // the failure ends the run
    bool saved;   // the run gets as far as writing the file
    bool waits;   // ... and as far as the idle wait
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class CadFileLockRuns : public ::testing::TestWithParam<LockCase> {};

TEST_P(CadFileLockRuns, HoldTheLockFromTheSaveThroughTheIdleWaitAndReleaseIt) {
    const LockCase& c = GetParam();
    test::TempDir temp;
    const fs::path executable = temp / "rimtext";
    const fs::path lockFile = temp / "rimtext.dxf.lock";
    EXPECT_EQ(CadFileLockPath(CadModeDxfPath(executable)), lockFile);

    test::FakeDrawing drawing;
    drawing.entities = {test::FakeText{}};
    drawing.failingCall = c.failingCall;
    test::FakeConnector host(drawing);
    FreeTypeGlyphSource glyphs(GlyphFontChoice{"IPAGothic", false, false});
    LockWatchingUi ui(lockFile);
    CreateEnvironment environment(glyphs, host, ui);
    environment.executablePath = executable;
    environment.faceName = "IPAGothic";
    environment.codePage = &ShiftJis();
    environment.lockCadFile = TakeExclusiveFileLock;
    std::vector<bool> heldWhileSaving;
    // Notes whether the lock is held when the document is committed.
    class WatchedOutput final : public DocumentOutput {
    public:
        WatchedOutput(fs::path path, const fs::path& lock, std::vector<bool>& held)
            : path_(std::move(path)), lock_(lock), held_(held) {}
        void Write(std::string_view bytes) override { content_.append(bytes); }
        void Commit() override {
            held_.push_back(LockedElsewhere(lock_));
            test::WriteFileBytes(path_, content_);
        }

    private:
        fs::path path_;
        const fs::path& lock_;
        std::vector<bool>& held_;
        std::string content_;
    };
    environment.openOutput = [&](const fs::path& path) -> std::unique_ptr<DocumentOutput> {
        return std::make_unique<WatchedOutput>(path, lockFile, heldWhileSaving);
    };
    RimtextState state;
    state.FromConversion = c.fromConversion;
    if (c.fromConversion) state.LayerName = u"文字層";  // the converted TEXT's layer
    state.SourceObjectId = drawing.entities[0].objectId;
    CreateFields fields;
    fields.text = u"AB";

    if (!c.throws) {
        RunCreateCommand(state, fields, NumberFormat{}, environment);
    } else {
        EXPECT_THROW(RunCreateCommand(state, fields, NumberFormat{}, environment), HostError);
    }
    EXPECT_EQ(heldWhileSaving, std::vector<bool>(c.saved ? 1 : 0, true));
    EXPECT_EQ(ui.heldWhileWaiting, std::vector<bool>(c.waits ? 1 : 0, true));
    EXPECT_FALSE(LockedElsewhere(lockFile)) << "the lock must go with the run";
    EXPECT_TRUE(fs::exists(lockFile));  // left in place for the next run
}

INSTANTIATE_TEST_SUITE_P(Runs, CadFileLockRuns,
                         ::testing::Values(LockCase{"Interactive", "", false, false, true, true},
                                           LockCase{"Conversion", "", true, false, true, true},
                                           LockCase{"LayerRefused", "GetVariable", false, true, false, false},
                                           LockCase{"CommandRefused", "SendCommand", false, true, true, false},
                                           LockCase{"StateRefused", "IsQuiescent", false, true, true, true},
                                           LockCase{"EraseRefused", "Erase", true, false, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ExclusiveFileLock, LockFileThatCannotBeMadeIsNamedInTheError) {
    test::TempDir temp;
    const fs::path lockFile = temp / "no-such-folder" / "rimtext.dxf.lock";
    try {
        ExclusiveFileLock lock(lockFile);
        FAIL() << "a lock file in a missing folder cannot be locked";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(lockFile.string()), std::string::npos) << error.what();
    }
}

// Starts every command at once and waits for all; returns each one's exit
// status and output.
std::vector<test::CommandResult> RunAllAtOnce(const std::vector<std::vector<std::string>>& commands,
                                              const fs::path& workDir) {
    std::vector<std::unique_ptr<test::ChildProcess>> runs;
    std::vector<fs::path> logs;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        logs.push_back(workDir / ("run-" + std::to_string(i) + ".log"));
        test::ChildProcess::Options options;
        options.outputFile = logs.back();
        runs.push_back(std::make_unique<test::ChildProcess>(commands[i], options));
    }
    std::vector<test::CommandResult> results;
    for (std::size_t i = 0; i < runs.size(); ++i)
        results.push_back({test::ExitCodeOf(runs[i]->Wait()), test::ReadFileBytes(logs[i])});
    return results;
}

class ConcurrentCadRuns : public test::HostTest {};

TEST_F(ConcurrentCadRuns, EachRunsLetteringIsInsertedExactlyOnce) {
    // Every run writes the same file beside the executable; each one's
    // height tells its lettering apart in the drawing.
    constexpr int kRuns = 6;
    MakeDrawing();
    auto host = StartHost(std::vector<std::string>(kRuns, "0,0"));
    const fs::path cli = CopyCli();
    std::vector<std::vector<std::string>> commands;
    for (int run = 1; run <= kRuns; ++run)
        commands.push_back({cli.string(), "--cad", "--font", "IPAGothic", "--height", std::to_string(10 * run), "AAA"});
    const std::vector<test::CommandResult> results = RunAllAtOnce(commands, temp_.Path());
    for (const test::CommandResult& result : results) EXPECT_EQ(result.exitCode, 0) << result.output;

    // One run's polylines, from the same settings in DXF mode.
    const fs::path reference = temp_ / "reference.dxf";
    test::RunChecked({cli.string(), "--font", "IPAGothic", "AAA", "-o", reference.string()});
    const std::size_t perRun = test::EntitiesOn(test::DumpDrawing(reference), "POLYLINE", "0").size();
    ASSERT_GT(perRun, 0u);

    // The host inserts one file at a time, so each run's polylines follow
    // one another; the top of a run's "A" lies at its height.
    const std::vector<Json> inserted = test::EntitiesOn(test::DumpDrawing(drawing_), "POLYLINE", "作図");
    ASSERT_EQ(inserted.size(), perRun * kRuns) << host->Log();
    std::map<long, int> runsOfHeight;
    for (std::size_t start = 0; start < inserted.size(); start += perRun) {
        double top = -1e300;
        for (std::size_t i = start; i < start + perRun; ++i)
            for (const Json& point : inserted[i]["points"]) top = std::max(top, point[1].get<double>());
        ++runsOfHeight[std::lround(top)];
    }
    std::map<long, int> expected;
    for (int run = 1; run <= kRuns; ++run) expected[10 * run] = 1;
    EXPECT_EQ(runsOfHeight, expected) << host->Log();
    EXPECT_EQ(test::EzdxfAuditErrors(drawing_), "");
}

}  // namespace
}  // namespace rimtext
