/*
 * Runs a host program as a child process and supplies the temporary folder such a run can live in.
 * HostProcessRun spawns the host with its own registration folder, then polls until a socket
 * appears there, the host ends or the time runs out. Ended looks without reaping, Reap collects
 * the process and clears pid_, and Stop joins the two. Folder and process are each registered with
 * SignalCleanup as soon as they exist.
 */
#include "platform/PrivateHost.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/UserError.h"
#include "host/HostCad.h"

extern char** environ;

namespace rimtext {

namespace {

// The last non-empty line the host wrote: its reason for ending.
std::string LastLogLine(const std::filesystem::path& logFile) {
    // A log that cannot be opened yields no lines, and so an empty reason.
    std::ifstream in(logFile, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) last = line;
    }
    if (last.size() > 300) last = last.substr(0, 300) + "…";
    return last;
}

bool IsSocket(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

PrivateFolder::PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/rimtext-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        // errno is saved first, since building the message may change it.
        const int error = errno;
        throw UserError("作業用の一時フォルダ '" + pattern + "' を作れません: " + std::strerror(error));
    }
    path_ = pattern;  // mkdtemp makes it 0700
    cleanup_ = SignalCleanup(SignalCleanup::Kind::Folder, path_.native());
}

// cleanup_ is destroyed after this body, so the folder stays registered for signals while it is
// being removed.
PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path HostProgramPath(const std::filesystem::path& executablePath) {
    return executablePath.parent_path() / "rimtext-host";
}

HostProcessRun::HostProcessRun(const std::filesystem::path& hostProgram, const std::filesystem::path& drawing,
                               const std::filesystem::path& registrationFolder,
                               const std::filesystem::path& logFile, const std::vector<std::string>& options,
                               std::chrono::milliseconds startTimeout)
    : logFile_(logFile) {
    // The host ends by itself once this process is gone, even when this
    // process is killed outright before the host has come up.
    std::vector<std::string> arguments = {hostProgram.string(), drawing.string(), "--owner",
                                          std::to_string(::getpid())};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The pointers lead into the strings of arguments, so they are taken once that vector has
    // stopped growing; the same holds for envp.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Its own registration folder: no other host or caller meets this one.
    const std::string hostDir = "RIMTEXT_HOST_DIR=" + registrationFolder.string();
    std::vector<std::string> environment = {hostDir};
    // An inherited RIMTEXT_HOST_DIR is dropped, or the host would get two entries of that name; 17
    // is the length of the prefix with its "=".
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "RIMTEXT_HOST_DIR=", 17) != 0) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The child carries these actions out in order: standard output must already be the log when
    // standard error is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0) {
        pid_ = -1;
        throw UserError("ホスト CAD '" + hostProgram.string() + "' を起動できません: " + std::strerror(spawned));
    }
    cleanup_ = SignalCleanup(pid_);

    const std::filesystem::path socket = registrationFolder / (std::string(kHostProgId) + ".sock");
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    // The socket is the sign that the host is up. A throw in this loop leaves the constructor, so
    // the destructor will not run; that is why each failing branch reaps or stops the host itself.
    while (!IsSocket(socket)) {
        if (Ended()) {
            Reap();
            throw UserError("ホスト CAD (rimtext-host) が終了しました: " + LastLogLine(logFile_));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw UserError("ホスト CAD (rimtext-host) が " +
                            std::to_string(startTimeout.count() / 1000) + " 秒たっても起動しませんでした");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HostProcessRun::~HostProcessRun() { Stop(); }

// May be called again: Reap sets pid_ to -1, and the destructor's call then returns at once.
// Otherwise it blocks for up to about five seconds before SIGKILL, then until the process is
// collected.
void HostProcessRun::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // The host ends within a tick of its loop; one that does not is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Ended()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Reap();
}

// With WNOHANG, waitid also returns 0 while the host still runs, leaving si_pid at the 0 set here;
// only a match with pid_ means it has ended. ECHILD, no such child left to wait for, counts as
// ended too, so that the polling loops finish.
bool HostProcessRun::Ended() const {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid_;
}

void HostProcessRun::Reap() {
    // Released before waitpid: once reaped, the number may pass to another process, which the
    // signal handler would then kill.
    cleanup_.Release();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace rimtext
