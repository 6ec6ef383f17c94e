#pragma once
// The stand-in host CAD as a test fixture: a drawing made with ezdxf, the
// host process started on it with its own private registration folder,
// and helpers to read drawings back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext::test {

using Json = nlohmann::json;

// One running rimtext-host with its own registration folder. Its console
// goes to a log file; its standard input is a pipe that stays open (nobody
// answers) unless closed.
class HostProcess {
public:
    HostProcess(const std::filesystem::path& directory, const std::filesystem::path& drawing,
                const std::vector<std::string>& scriptLines, const std::filesystem::path& workDir,
                const std::vector<std::string>& options = {});

    // Waits until the log holds `text`; false after the timeout or when the
    // host has ended.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    std::string Log() const;
    void Signal(int signal) { process_->Signal(signal); }
    // Types a line on the host's console.
    void WriteConsole(const std::string& line) { process_->WriteStdin(line + "\n"); }
    // Sends `signal` and waits for the process; returns its wait status.
    int StopWith(int signal) { return process_->StopWith(signal); }
    pid_t Pid() const { return process_->Pid(); }
    // False once the process has ended (it is then reaped).
    bool Running() { return !process_->HasEnded(); }

private:
    std::filesystem::path log_;
    std::unique_ptr<ChildProcess> process_;
};

// Runs a command and returns its output; fails the test when it exits
// non-zero.
std::string RunChecked(const std::vector<std::string>& argv);

// The drawing's modelspace as dump_drawing.py reports it.
Json DumpDrawing(const std::filesystem::path& drawing);

// Entities of the given type and layer.
std::vector<Json> EntitiesOn(const Json& drawing, const std::string& type, const std::string& layer);

std::filesystem::path HostScript();

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the test drawing with the given current layer; returns the
    // entity handles by role ("text", "shx", "line", "mtext", "circle", and
    // with `refusedLayerText` "refused", a TEXT on a layer the host refuses).
    Json MakeDrawing(const std::string& currentLayer = "作図", const std::string& release = "R2010",
                     bool refusedLayerText = false);
    std::unique_ptr<HostProcess> StartHost(const std::vector<std::string>& scriptLines = {},
                                           const std::vector<std::string>& options = {});
    // A copy of the command-line tool in the temporary folder, so that its
    // CAD-mode file lies there.
    std::filesystem::path CopyCli();
    std::filesystem::path CliDxf() const { return temp_ / "rimtext-cli.dxf"; }

    TempDir temp_;
    std::filesystem::path hostDir_;
    std::filesystem::path drawing_;
    Json handles_;
    std::optional<std::string> savedHostDir_;
};

}  // namespace rimtext::test
