#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fstream>
#include <random>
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
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Forks and execs argv: stdin from /dev/null, stdout and stderr onto the
// given descriptors, the cleanup signals at their defaults.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd, int stderrFd,
            const std::vector<int>& closeInChild) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(stdoutFd, STDOUT_FILENO);
        dup2(stderrFd, STDERR_FILENO);
        for (int fd : closeInChild) close(fd);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

CommandResult RunAndGather(const std::vector<std::string>& argv, int stdoutFd) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(argv, stdoutFd < 0 ? pipeFds[1] : stdoutFd, pipeFds[1],
                            {pipeFds[0], pipeFds[1]});
    close(pipeFds[1]);
    CommandResult result;
    std::array<char, 4096> buffer;
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer.data(), buffer.size())) > 0)
        result.output.append(buffer.data(), static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) { return RunAndGather(argv, -1); }

CommandResult RunCommandWithStdout(const std::vector<std::string>& argv, int stdoutFd) {
    return RunAndGather(argv, stdoutFd);
}

BackgroundCommand::BackgroundCommand(const std::vector<std::string>& argv) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0) throw std::runtime_error("cannot open /dev/null");
    pid_ = Spawn(argv, devNull, devNull, {devNull});
    close(devNull);
}

BackgroundCommand::~BackgroundCommand() {
    if (reaped_) return;
    kill(pid_, SIGKILL);
    Wait();
}

void BackgroundCommand::Signal(int signal) {
    if (!reaped_) kill(pid_, signal);
}

bool BackgroundCommand::HasEnded() {
    if (reaped_) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

int BackgroundCommand::Wait() {
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    return status_;
}

std::string EzdxfAuditErrors(const std::filesystem::path& dxf) {
    const CommandResult result = RunCommand(
        {Python3(), (SourceDir() / "tests/support/check_dxf.py").string(), dxf.string()});
    if (result.exitCode == 0) return "";
    return result.output.empty() ? "check_dxf.py exited " + std::to_string(result.exitCode)
                                 : result.output;
}

std::size_t CountDxfEntities(std::string_view dxf, std::string_view type) {
    std::size_t count = 0;
    std::size_t at = 0;
    auto nextLine = [&](std::string_view& line) {
        if (at >= dxf.size()) return false;
        std::size_t end = dxf.find('\n', at);
        if (end == std::string_view::npos) end = dxf.size();
        line = dxf.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        return true;
    };
    std::string_view code;
    std::string_view value;
    while (nextLine(code) && nextLine(value)) {
        const std::size_t digits = code.find_first_not_of(' ');
        if (digits != std::string_view::npos && code.substr(digits) == "0" && value == type) ++count;
    }
    return count;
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

}  // namespace rimtext::test
