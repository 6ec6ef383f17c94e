#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace rimtext::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rimtext-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// A descriptor of the test's own that the child must not inherit.
class OwnFd {
public:
    explicit OwnFd(int fd) : fd_(fd) {}
    ~OwnFd() {
        if (fd_ >= 0) close(fd_);
    }
    OwnFd(const OwnFd&) = delete;
    OwnFd& operator=(const OwnFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

int OpenOrThrow(const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + path);
    return fd;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a forked child.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const auto& set) { return set.first == name; });
        if (!replaced) environment.emplace_back(text);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const OwnFd devNullIn(OpenOrThrow("/dev/null", O_RDONLY));
    const OwnFd devNullOut(OpenOrThrow("/dev/null", O_WRONLY));
    const OwnFd outputFile(
        options.outputFile.empty() ? -1 : OpenOrThrow(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC));
    int stdinPipe[2] = {-1, -1};
    if (options.stdinPipe && pipe2(stdinPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const OwnFd stdinRead(stdinPipe[0]);
    const int in = options.stdinPipe ? stdinPipe[0] : devNullIn.Get();
    const int out = outputFile.Get() >= 0   ? outputFile.Get()
                    : options.stdoutFd >= 0 ? options.stdoutFd
                                            : devNullOut.Get();
    const int err = outputFile.Get() >= 0   ? outputFile.Get()
                    : options.stderrFd >= 0 ? options.stderrFd
                                            : devNullOut.Get();

    pid_ = fork();
    if (pid_ < 0) {
        if (stdinPipe[1] >= 0) close(stdinPipe[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // dup2 leaves the copies open across exec; everything opened above
        // is closed by it.
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    stdinWrite_ = stdinPipe[1];
}

ChildProcess::~ChildProcess() {
    if (!reaped_) StopWith(SIGKILL);
    CloseStdin();
}

void ChildProcess::Signal(int signal) {
    if (!reaped_) kill(pid_, signal);
}

bool ChildProcess::HasEnded() {
    if (reaped_) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

int ChildProcess::Wait() {
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    return status_;
}

int ChildProcess::StopWith(int signal) {
    Signal(signal);
    return Wait();
}

void ChildProcess::WriteStdin(std::string_view bytes) {
    if (stdinWrite_ < 0 || write(stdinWrite_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write to the child's standard input");
}

void ChildProcess::CloseStdin() {
    if (stdinWrite_ >= 0) close(stdinWrite_);
    stdinWrite_ = -1;
}

int ExitCodeOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

namespace {

CommandResult RunAndGather(const std::vector<std::string>& argv, int stdoutFd) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const OwnFd readEnd(pipeFds[0]);
    std::optional<ChildProcess> child;
    {
        const OwnFd writeEnd(pipeFds[1]);
        ChildProcess::Options options;
        options.stdoutFd = stdoutFd < 0 ? writeEnd.Get() : stdoutFd;
        options.stderrFd = writeEnd.Get();
        child.emplace(argv, options);
    }
    CommandResult result;
    std::array<char, 4096> buffer;
    ssize_t got = 0;
    while ((got = read(readEnd.Get(), buffer.data(), buffer.size())) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    result.exitCode = ExitCodeOf(child->Wait());
    return result;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) { return RunAndGather(argv, -1); }

CommandResult RunCommandWithStdout(const std::vector<std::string>& argv, int stdoutFd) {
    return RunAndGather(argv, stdoutFd);
}

std::string EzdxfAuditErrors(const std::filesystem::path& dxf) {
    const CommandResult result =
        RunCommand({Python3(), (SourceDir() / "tests/support/check_dxf.py").string(), dxf.string()});
    if (result.exitCode == 0) return "";
    return result.output.empty() ? "check_dxf.py exited " + std::to_string(result.exitCode) : result.output;
}

namespace {

// A DXF text read as group code / value pairs, line ends CR LF or LF.
class DxfPairs {
public:
    explicit DxfPairs(std::string_view dxf) : dxf_(dxf) {}
    bool Next(std::string_view& code, std::string_view& value) { return Line(code) && Line(value); }

private:
    bool Line(std::string_view& line) {
        if (at_ >= dxf_.size()) return false;
        std::size_t end = dxf_.find('\n', at_);
        if (end == std::string_view::npos) end = dxf_.size();
        line = dxf_.substr(at_, end - at_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at_ = end + 1;
        return true;
    }

    std::string_view dxf_;
    std::size_t at_ = 0;
};

}  // namespace

DxfShapes ReadDxfShapes(std::string_view dxf) {
    DxfShapes shapes;
    DxfPairs pairs(dxf);
    enum class In { Other, Vertex, Line } in = In::Other;
    std::string_view codeText;
    std::string_view value;
    while (pairs.Next(codeText, value)) {
        const int code = std::stoi(std::string(codeText));
        if (code == 0) {
            in = In::Other;
            if (value == "POLYLINE") shapes.polylines.emplace_back();
            if (value == "VERTEX" && !shapes.polylines.empty()) {
                shapes.polylines.back().emplace_back();
                in = In::Vertex;
            }
            if (value == "LINE") {
                shapes.lines.emplace_back();
                in = In::Line;
            }
            continue;
        }
        if (in == In::Other || (code != 10 && code != 20 && code != 11 && code != 21)) continue;
        const double number = std::stod(std::string(value));
        DxfPoint& point = in == In::Vertex
                              ? shapes.polylines.back().back()
                              : (code == 10 || code == 20 ? shapes.lines.back().from : shapes.lines.back().to);
        (code == 10 || code == 11 ? point.x : point.y) = number;
    }
    return shapes;
}

std::size_t CountDxfEntities(std::string_view dxf, std::string_view type) {
    std::size_t count = 0;
    DxfPairs pairs(dxf);
    std::string_view code;
    std::string_view value;
    while (pairs.Next(code, value)) {
        const std::size_t digits = code.find_first_not_of(' ');
        if (digits != std::string_view::npos && code.substr(digits) == "0" && value == type) ++count;
    }
    return count;
}

bool WritesUnnamedFileIn(pid_t pid, const std::filesystem::path& folder) {
    // Linux shows such a file as "FOLDER/#INODE (deleted)".
    const std::string prefix = std::filesystem::weakly_canonical(folder).string() + "/#";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.rfind(prefix, 0) == 0 && target.ends_with(" (deleted)")) return true;
    }
    return false;
}

std::vector<std::string> FolderListing(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            entries.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
        else if (fs::is_directory(status))
            entries.push_back(name + "/");
        else if (fs::is_fifo(status))
            entries.push_back(name + " fifo");
        else
            entries.push_back(name + " file");
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string TestNameOf(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            name += c;
        } else if (c == '-') {
            name += "Minus";
        } else if (c == '+') {
            name += "Plus";
        } else if (c == '.') {
            name += "Point";
        } else {
            name += '_';
        }
    }
    return name.empty() ? std::string("Empty") : name;
}

namespace {

template <class Number>
std::string ShortestText(Number value) {
    std::array<char, 64> text;
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

template <class Number>
std::string NumberName(Number value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "MinusInfinity" : "Infinity";
    return TestNameOf(std::string_view(ShortestText(value)));
}

}  // namespace

std::string NumberText(double value) { return ShortestText(value); }
std::string NumberText(long double value) { return ShortestText(value); }

std::string TestNameOf(double value) { return NumberName(value); }
std::string TestNameOf(long double value) { return NumberName(value); }

std::filesystem::path SourceDir() { return RIMTEXT_SOURCE_DIR; }
std::filesystem::path BinaryDir() { return RIMTEXT_BINARY_DIR; }
std::string Python3() {
    const std::string configured = RIMTEXT_PYTHON3;
    return configured.empty() ? std::string("/usr/bin/python3") : configured;
}

std::string Cli() { return (BinaryDir() / "bin" / "rimtext-cli").string(); }

CommandResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), Cli());
    return RunCommand(args);
}

}  // namespace rimtext::test
