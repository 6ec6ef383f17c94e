// Running programs from the tests: POSIX processes (fork and exec), their
// pipes and exit status.
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace rimtext::test {

namespace {

// A descriptor of the test's own that the child must not inherit.
class OwnFd {
public:
    // Accepts -1 for "no descriptor", which the destructor leaves alone, so an optional file or an
    // unused pipe end can be held the same way as a real one.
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

// O_CLOEXEC closes the descriptor in the child at exec. The mode 0600 counts only when `flags` has
// O_CREAT.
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
    // The pointers go into the caller's strings, which outlive this constructor. execve wants
    // char* but does not write through them.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // For "PATH=/bin" the name is "PATH". An entry without '=' is taken whole as its name,
        // because find then gives npos.
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const auto& set) { return set.first == name; });
        if (!replaced) environment.emplace_back(text);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    // Pointers are taken only once `environment` is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const OwnFd devNullIn(OpenOrThrow("/dev/null", O_RDONLY));
    const OwnFd devNullOut(OpenOrThrow("/dev/null", O_WRONLY));
    const OwnFd outputFile(
        options.outputFile.empty() ? -1 : OpenOrThrow(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC));
    int stdinPipe[2] = {-1, -1};
    // Both ends close on exec. A child that kept the write end open would never see end of file on
    // its own standard input after CloseStdin.
    if (options.stdinPipe && pipe2(stdinPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const OwnFd stdinRead(stdinPipe[0]);
    const int in = options.stdinPipe ? stdinPipe[0] : devNullIn.Get();
    // An output file wins over both descriptors. Standard output and error then share one open
    // file and its offset, so neither overwrites the other.
    const int out = outputFile.Get() >= 0   ? outputFile.Get()
                    : options.stdoutFd >= 0 ? options.stdoutFd
                                            : devNullOut.Get();
    const int err = outputFile.Get() >= 0   ? outputFile.Get()
                    : options.stderrFd >= 0 ? options.stderrFd
                                            : devNullOut.Get();

    pid_ = fork();
    if (pid_ < 0) {
        // The write end has no OwnFd because it is handed on to stdinWrite_, so this path has to
        // close it by hand.
        if (stdinPipe[1] >= 0) close(stdinPipe[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Ignored signals and the blocked mask both survive exec, so they are reset here, before
        // the program starts.
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // dup2 leaves the copies open across exec; everything opened above
        // is closed by it.
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
        // The program is found by the path in argv[0] as it stands; execve does not search PATH.
        execve(args[0], args.data(), envp.data());
        // Reached only when exec failed. _exit skips the exit handlers and stream buffers copied
        // from the test, and the parent sees exit code 127.
        _exit(127);
    }
    stdinWrite_ = stdinPipe[1];
}

ChildProcess::~ChildProcess() {
    // SIGKILL cannot be caught or ignored, so the wait inside StopWith does not depend on the
    // child's cooperation.
    if (!reaped_) StopWith(SIGKILL);
    CloseStdin();
}

void ChildProcess::Signal(int signal) {
    // Once reaped, the pid may belong to another process, so it must not be signalled any more.
    if (!reaped_) kill(pid_, signal);
}

bool ChildProcess::HasEnded() {
    if (reaped_) return true;
    // WNOHANG makes waitpid return 0 while the child runs. On success the status is kept for a
    // later Wait, since a process can be reaped only once.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

int ChildProcess::Wait() {
    if (!reaped_) {
        // A signal arriving in the test interrupts waitpid with EINTR, which says nothing about
        // the child, so the wait starts again.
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
    // A short write counts as a failure too: the bytes are written whole by one call or this
    // throws, as it does after CloseStdin or without a pipe.
    if (stdinWrite_ < 0 || write(stdinWrite_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write to the child's standard input");
}

void ChildProcess::CloseStdin() {
    if (stdinWrite_ >= 0) close(stdinWrite_);
    // Makes a second call, such as the destructor's, do nothing instead of closing a number that
    // may have been reused.
    stdinWrite_ = -1;
}

// exit(3) gives 3; a process ended by SIGKILL (9) gives 128 + 9 = 137.
int ExitCodeOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

namespace {

// A negative `stdoutFd` sends both streams into the one pipe read here; otherwise only standard
// error goes there.
CommandResult RunAndGather(const std::vector<std::string>& argv, int stdoutFd) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const OwnFd readEnd(pipeFds[0]);
    std::optional<ChildProcess> child;
    {
        // The test's copy of the write end closes at the end of this block, after the fork. While
        // it stayed open, the read loop below would never see end of file.
        const OwnFd writeEnd(pipeFds[1]);
        ChildProcess::Options options;
        options.stdoutFd = stdoutFd < 0 ? writeEnd.Get() : stdoutFd;
        options.stderrFd = writeEnd.Get();
        child.emplace(argv, options);
    }
    CommandResult result;
    std::array<char, 4096> buffer;
    ssize_t got = 0;
    // Drains the pipe before waiting: a child with more output than the pipe holds would block in
    // its write and never end. Zero means every copy of the write end is closed, including those
    // of the child's own children.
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
    // A failure without output still gives a non-empty text, so it cannot pass for a clean audit.
    return result.output.empty() ? "check_dxf.py exited " + std::to_string(result.exitCode) : result.output;
}

bool WritesUnnamedFileIn(pid_t pid, const std::filesystem::path& folder) {
    // Linux shows such a file as "FOLDER/#INODE (deleted)".
    const std::string prefix = std::filesystem::weakly_canonical(folder).string() + "/#";
    std::error_code error;
    // A process that has gone, or whose descriptors may not be listed, gives an empty iteration
    // and so false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        // Both ends of the link text are checked: the prefix ties the file to this folder, the
        // suffix shows that it has no name.
        if (target.rfind(prefix, 0) == 0 && target.ends_with(" (deleted)")) return true;
    }
    return false;
}

std::string Cli() { return (BinaryDir() / "bin" / "rimtext-cli").string(); }

CommandResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), Cli());
    return RunCommand(args);
}

}  // namespace rimtext::test
