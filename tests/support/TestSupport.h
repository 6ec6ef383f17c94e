#pragma once
// Shared helpers of the tests: temporary folders, starting programs, test
// names, and opening a DXF file with a real reader (ezdxf) and its audit.

#include <sys/types.h>

#include <concepts>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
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

// An environment variable's value (UTF-8), read as ScopedVariable sets it.
std::optional<std::string> EnvironmentVariable(const char* name);

// Sets an environment variable (UTF-8) for one scope, or unsets it
// (nullopt), where the program reads it: on Windows through
// SetEnvironmentVariableW, which GetEnvironmentVariableW and GetTempPathW
// read.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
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

// The one way the tests start a program: argv run without a shell, its
// standard input from /dev/null or from a pipe the test writes to, its
// standard output and error onto a file, given descriptors or /dev/null,
// the environment with `environment` set on top. TERM, INT, HUP and PIPE
// start at their default actions and no signal is blocked, whatever the
// test runner left them at (a background job ignores INT). Descriptors of
// the test's own do not leak into it. Killed and reaped on destruction.
class ChildProcess {
public:
    struct Options {
        bool stdinPipe = false;            // else /dev/null
        std::filesystem::path outputFile;  // standard output and error, truncated; if set
        int stdoutFd = -1;                 // else; -1 is /dev/null
        int stderrFd = -1;
        std::vector<std::pair<std::string, std::string>> environment;
    };

    explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
    ChildProcess(const std::vector<std::string>& argv, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Does nothing once the process has been reaped.
    void Signal(int signal);
    // Whether it has ended (it is reaped then; Wait returns at once).
    bool HasEnded();
    // Waits for the end; the wait status (WIFSIGNALED, WTERMSIG...).
    int Wait();
    // Sends `signal` unless it has ended, then waits.
    int StopWith(int signal);
    // Writes to its standard input pipe (Options::stdinPipe).
    void WriteStdin(std::string_view bytes);
    void CloseStdin();

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    int stdinWrite_ = -1;
};

// The exit code a shell would report for a wait status: 128 + the signal
// for a process a signal ended.
int ExitCodeOf(int waitStatus);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs argv (no shell) to its end and gathers its output.
CommandResult RunCommand(const std::vector<std::string>& argv);
// The same with the command's standard output on `stdoutFd`; `output` then
// holds its standard error only.
CommandResult RunCommandWithStdout(const std::vector<std::string>& argv, int stdoutFd);

// Loads the file with ezdxf and runs its audit; returns "" when the file
// loads and the audit finds no error, else what ezdxf reported.
std::string EzdxfAuditErrors(const std::filesystem::path& dxf);

// How many entities of `type` ("LINE", "POLYLINE") a DXF text holds: group
// code 0 records with that name, read pair by pair, so that a POLYLINE is
// never taken for a LINE.
std::size_t CountDxfEntities(std::string_view dxf, std::string_view type);

// The shapes our lettering is made of, read back from a DXF text: every
// POLYLINE's vertices and every LINE, in file order.
struct DxfPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const DxfPoint&, const DxfPoint&) = default;
};
struct DxfSegment {
    DxfPoint from;
    DxfPoint to;
};
struct DxfShapes {
    std::vector<std::vector<DxfPoint>> polylines;
    std::vector<DxfSegment> lines;
};
DxfShapes ReadDxfShapes(std::string_view dxf);

// The built command-line tool, and a run of it with `args` (its output and
// exit code, as RunCommand gives them).
std::string Cli();
CommandResult RunCli(std::vector<std::string> args);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The folder as "name file", "name/", "name fifo", "name -> where", sorted,
// everything below it included; a temporary file left behind shows as an
// entry of its own.
std::vector<std::string> FolderListing(const std::filesystem::path& folder);
// Whether process `pid` holds open for writing a file in `folder` that has no
// name there (O_TMPFILE): a writer at work that shows nothing in the folder.
bool WritesUnnamedFileIn(pid_t pid, const std::filesystem::path& folder);

// Names for parameterised tests, stable from run to run: letters and
// digits stay, '-', '+' and '.' become "Minus", "Plus" and "Point", anything
// else '_'. A number is written in its shortest exact form first.
std::string TestNameOf(std::string_view text);
std::string TestNameOf(double value);
std::string TestNameOf(long double value);
// The shortest text that reads back as `value` (std::to_chars).
std::string NumberText(double value);
std::string NumberText(long double value);
template <std::integral Integer>
std::string TestNameOf(Integer value) {
    return TestNameOf(std::string_view(std::to_string(value)));
}

// A name generator for a table of numbers: `prefix` and the number, as in
// "SubdivisionsMinus1".
inline auto NumberedRows(std::string prefix) {
    return [prefix](const auto& row) { return prefix + TestNameOf(row.param); };
}

// Whether this executable is built under AddressSanitizer (build-asan):
// instrumented code runs some times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
std::string Python3();

}  // namespace rimtext::test
