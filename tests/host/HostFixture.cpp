/*
 * Starts the Python host script as a child process on a test drawing, follows it through its log
 * file, and reads drawings back as JSON printed by helper scripts. Setup derives the registration
 * folder and the drawing path from one temporary folder and exports the former in
 * RIMTEXT_HOST_DIR; a started host is given the same two paths. A test that needs existing content
 * makes the drawing before it starts the host. Failed commands and waits are recorded as non-fatal
 * failures.
 */
#include "tests/host/HostFixture.h"

#include <cstdlib>
#include <thread>

namespace rimtext::test {

namespace fs = std::filesystem;

fs::path HostScript() { return BinaryDir() / "bin" / "rimtext-host"; }

HostProcess::HostProcess(const fs::path& directory, const fs::path& drawing,
                         const std::vector<std::string>& scriptLines, const fs::path& workDir,
                         const std::vector<std::string>& options) {
    // Shared by every HostProcess in the test program, so a second host in the same workDir gets
    // host-2.log and script-2.txt and leaves the first one's files alone.
    static int counter = 0;
    log_ = workDir / ("host-" + std::to_string(++counter) + ".log");
    std::vector<std::string> argv = {Python3(), HostScript().string(), drawing.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!scriptLines.empty()) {
        const fs::path script = workDir / ("script-" + std::to_string(counter) + ".txt");
        std::string text;
        for (const std::string& line : scriptLines) text += line + "\n";
        WriteFileBytes(script, text);
        argv.push_back("--script");
        argv.push_back(script.string());
    }
    ChildProcess::Options child;
    child.stdinPipe = true;
    child.outputFile = log_;
    child.environment = {{"RIMTEXT_HOST_DIR", directory.string()}};
    process_ = std::make_unique<ChildProcess>(argv, child);
}

std::string HostProcess::Log() const {
    // An unreadable log, such as one not yet created, counts as empty, so WaitForLog can poll from
    // the start.
    try {
        return ReadFileBytes(log_);
    } catch (const std::exception&) {
        return "";
    }
}

bool HostProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Log().find(text) != std::string::npos) return true;
        // The host may have written the text between the read above and its end, so the log is
        // read once more before giving up.
        if (process_->HasEnded()) return Log().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string RunChecked(const std::vector<std::string>& argv) {
    const CommandResult result = RunCommand(argv);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the callers' Json::parse still gets this output and throws if it is not JSON.
    EXPECT_EQ(result.exitCode, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << result.output;
    return result.output;
}

Json DumpDrawing(const fs::path& drawing) {
    const std::string output =
        RunChecked({Python3(), (SourceDir() / "tests/host/dump_drawing.py").string(), drawing.string()});
    return Json::parse(output);
}

std::vector<Json> EntitiesOn(const Json& drawing, const std::string& type, const std::string& layer) {
    std::vector<Json> found;
    for (const Json& entity : drawing["entities"])
        if (entity["type"] == type && entity["layer"] == layer) found.push_back(entity);
    return found;
}

void HostTest::SetUp() {
    hostDir_ = temp_ / "hosts";
    drawing_ = temp_ / "drawing.dxf";
    // An empty optional records that the variable was unset, so TearDown can tell that from a
    // variable set to an empty value.
    if (const char* old = std::getenv("RIMTEXT_HOST_DIR")) savedHostDir_ = old;
    ::setenv("RIMTEXT_HOST_DIR", hostDir_.c_str(), 1);
}

void HostTest::TearDown() {
    if (savedHostDir_) {
        ::setenv("RIMTEXT_HOST_DIR", savedHostDir_->c_str(), 1);
    } else {
        ::unsetenv("RIMTEXT_HOST_DIR");
    }
}

Json HostTest::MakeDrawing(const std::string& currentLayer, const std::string& release, bool refusedLayerText) {
    std::vector<std::string> argv = {Python3(), (SourceDir() / "tests/host/make_drawing.py").string(),
                                     drawing_.string(), currentLayer, release};
    if (refusedLayerText) argv.push_back("refused");
    const std::string output = RunChecked(argv);
    handles_ = Json::parse(output);
    return handles_;
}

std::unique_ptr<HostProcess> HostTest::StartHost(const std::vector<std::string>& scriptLines,
                                                 const std::vector<std::string>& options) {
    auto host = std::make_unique<HostProcess>(hostDir_, drawing_, scriptLines, temp_.Path(), options);
    EXPECT_TRUE(host->WaitForLog("待っています")) << host->Log();
    return host;
}

fs::path HostTest::CopyCli() {
    const fs::path cli = temp_ / "rimtext-cli";
    // Overwriting lets one test call this repeatedly, as a loop over several drawings does.
    fs::copy_file(test::Cli(), cli, fs::copy_options::overwrite_existing);
    fs::copy_file(BinaryDir() / "bin" / "rimtext-fonts.conf", temp_ / "rimtext-fonts.conf",
                  fs::copy_options::overwrite_existing);
    return cli;
}

}  // namespace rimtext::test
