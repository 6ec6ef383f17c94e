#pragma once
// Shared helpers of the tests: temporary folders, running a command, and
// opening a DXF file with a real reader (ezdxf) and its audit.

#include <filesystem>
#include <string_view>
#include <string>
#include <vector>

#include "base/DocumentOutput.h"

namespace rimtext::test {

// A document output that keeps what it is given.
class StringOutput final : public DocumentOutput {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    void Commit() override { committed = true; }
    std::string text;
    bool committed = false;
};

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs argv (no shell) and gathers its output.
CommandResult RunCommand(const std::vector<std::string>& argv);
// The same with the command's standard output on `stdoutFd`; `output` then
// holds its standard error only.
CommandResult RunCommandWithStdout(const std::vector<std::string>& argv, int stdoutFd);

// A command started in the background (no shell), its output thrown away.
// TERM, INT and HUP start at their default actions, whatever the test
// runner left them at (a background job ignores INT).
class BackgroundCommand {
public:
    explicit BackgroundCommand(const std::vector<std::string>& argv);
    // Kills and reaps the command if it still runs.
    ~BackgroundCommand();
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;

    void Signal(int signal);
    // Whether it has ended (reaped then; Wait returns at once).
    bool HasEnded();
    // Waits for the end; the wait status (WIFSIGNALED, WTERMSIG...).
    int Wait();

private:
    int pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// Loads the file with ezdxf and runs its audit; returns "" when the file
// loads and the audit finds no error, else what ezdxf reported.
std::string EzdxfAuditErrors(const std::filesystem::path& dxf);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
std::string Python3();

}  // namespace rimtext::test
