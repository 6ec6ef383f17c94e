#include "platform/files/OutputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/SystemError.h"
#include "base/UserError.h"
#include "platform/files/FileReplacement.h"

namespace rimtext {

namespace {

constexpr char kStandardOutputName[] = "標準出力";

// ---- Writing to a pipe ----

// A reader that went away is this write's error, not the end of the
// process: SIGPIPE is held back while writing, and the one that a broken
// pipe raised is taken away again before the old mask returns.
class SigpipeHold {
public:
    SigpipeHold() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_) == 0;
    }
    ~SigpipeHold() {
        if (!blocked_) return;
        if (broken_ && !wasPending_) {
            const timespec noWait{};
            while (sigtimedwait(&pipeSignal_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;
    void NoteBrokenPipe() { broken_ = true; }

private:
    sigset_t pipeSignal_;
    sigset_t previous_;
    bool wasPending_ = false;
    bool blocked_ = false;
    bool broken_ = false;
};

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& target, CommitSteps steps)
    : name_(target.string()), steps_(std::move(steps)) {
    const auto folderError = [this] { throw UserError(name_ + " に書き込めません (フォルダです)"); };
    if (target.empty()) Fail(ENOENT);

    struct stat info {};
    bool existing = false;
    if (stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) folderError();
        existing = true;
        if (!S_ISREG(info.st_mode)) {
            // A FIFO or a device cannot be replaced: its reader, or the
            // device, receives the document.
            fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) Fail(errno);
            struct stat opened {};
            if (fstat(fd_, &opened) == 0 && !S_ISREG(opened.st_mode)) return;
            // It became a regular file meanwhile: replaced like one.
            close(fd_);
            fd_ = -1;
            info = opened;
        }
    } else if (errno != ENOENT) {
        Fail(errno);
    }

    int error = 0;
    final_ = FinalTarget(target, error);
    if (error != 0) Fail(error);
    if (final_.filename().empty()) folderError();  // "name/" names a folder
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(final_, ignored);
    if (!absolute.empty()) final_ = absolute;

    const std::filesystem::path folder = final_.parent_path();
    if (existing) {
        // In a sticky folder (/tmp) only the file's or the folder's owner
        // may replace the file; better said now than after the work.
        struct stat folderInfo {};
        const uid_t self = geteuid();
        if (self != 0 && stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) &&
            info.st_uid != self && folderInfo.st_uid != self)
            Fail(EPERM);
    }

    // Creating the temporary file is also the check that the folder exists
    // and can be written. A new file gets 0666 less the umask.
    if (const int createError = temporary_.Create(final_, existing ? 0600 : 0666)) Fail(createError);
    if (existing) temporary_.TakeOwnerAndModeOf(info);
}

OutputFile OutputFile::StandardOutput() {
    OutputFile output;
    output.name_ = kStandardOutputName;
    output.fd_ = STDOUT_FILENO;
    output.ownsFd_ = false;
    return output;
}

void OutputFile::Fail(int error) const {
    throw UserError(name_ + " に書き込めません (" + SystemErrorText(error) + ")");
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
    // A temporary file is a regular file: no pipe can break under it.
    std::optional<SigpipeHold> hold;
    if (!temporary_.Exists()) hold.emplace();
    const int fd = WriteFd();
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (error == EPIPE && hold) hold->NoteBrokenPipe();
            Fail(error);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace rimtext
