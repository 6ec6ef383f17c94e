#include "platform/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>

#include "base/SystemError.h"
#include "base/UserError.h"

namespace rimtext {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kMaxLinkHops = 40;          // the kernel's own limit for a path
constexpr std::size_t kMaxNameBytes = 255;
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

// ---- Finding the file to replace ----

// The name that a chain of links ends in; it need not exist yet. Folders on
// the way may be links themselves: rename only cares about the last name.
std::filesystem::path FinalTarget(std::filesystem::path path, int& error) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) {
            error = errno;
            return {};
        }
        if (static_cast<std::size_t>(length) >= link.size()) {
            error = ENAMETOOLONG;
            return {};
        }
        link.resize(static_cast<std::size_t>(length));
        path = path.parent_path() / link;  // an absolute link replaces the whole path
    }
    error = ELOOP;
    return {};
}

// "<name>.XXXXXX" beside `final`, cut so that it stays a legal name.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& final) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = final.filename().string();
    if (name.size() > kMaxNameBytes - 7) name.resize(kMaxNameBytes - 7);
    name += '.';
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return final.parent_path() / name;
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& target) : name_(target.string()) {
    buffer_.reserve(kBufferBytes);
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
    for (int attempt = 0;; ++attempt) {
        temporary_ = TemporaryPathBeside(final_);
        if (temporary_.native().size() >= PATH_MAX) Fail(ENAMETOOLONG);
        cleanup_ = SignalCleanup(SignalCleanup::Kind::File, temporary_.native());
        fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                   existing ? 0600 : 0666);
        if (fd_ >= 0) break;
        const int openError = errno;
        cleanup_.Release();
        temporary_.clear();
        if (openError != EEXIST || attempt >= 100) Fail(openError);
    }
    if (existing) {
        // An existing file keeps its owner where we may set it (as root)
        // and its permissions, but not setuid, setgid or sticky: they were
        // meant for the file's old content.
        [[maybe_unused]] const int owned = fchown(fd_, info.st_uid, info.st_gid);
        fchmod(fd_, info.st_mode & 0777);
    }
}

OutputFile OutputFile::StandardOutput() {
    OutputFile output;
    output.name_ = kStandardOutputName;
    output.fd_ = STDOUT_FILENO;
    output.ownsFd_ = false;
    output.buffer_.reserve(kBufferBytes);
    return output;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      final_(std::move(other.final_)),
      temporary_(std::move(other.temporary_)),
      cleanup_(std::move(other.cleanup_)),
      fd_(other.fd_),
      ownsFd_(other.ownsFd_),
      done_(other.done_),
      buffer_(std::move(other.buffer_)) {
    other.temporary_.clear();
    other.fd_ = -1;
    other.done_ = true;
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Fail(int error) const {
    throw UserError(name_ + " に書き込めません (" + SystemErrorText(error) + ")");
}

void OutputFile::Write(std::string_view bytes) {
    if (done_ || fd_ < 0) throw std::logic_error("OutputFile::Write after Commit or Abandon");
    if (buffer_.size() + bytes.size() > kBufferBytes) {
        Flush();
        if (bytes.size() >= kBufferBytes) {
            WriteAll(bytes.data(), bytes.size());
            return;
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void OutputFile::Flush() {
    if (buffer_.empty()) return;
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
    // A temporary file is a regular file: no pipe can break under it.
    std::optional<SigpipeHold> hold;
    if (temporary_.empty()) hold.emplace();
    while (size > 0) {
        const ssize_t written = write(fd_, data, size);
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

void OutputFile::Commit() {
    if (done_ || fd_ < 0) throw std::logic_error("OutputFile::Commit after Commit or Abandon");
    Flush();
    if (!temporary_.empty() && fsync(fd_) != 0) Fail(errno);
    if (ownsFd_) {
        const int fd = fd_;
        fd_ = -1;
        // Linux closes the descriptor even when close reports EINTR.
        if (close(fd) != 0 && errno != EINTR) Fail(errno);
    }
    if (!temporary_.empty()) {
        if (rename(temporary_.c_str(), final_.c_str()) != 0) Fail(errno);
        // Renamed first, released after: a signal in between finds no file
        // of that name to remove.
        temporary_.clear();
        cleanup_.Release();
    }
    done_ = true;
}

void OutputFile::Abandon() noexcept {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0 && ownsFd_) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    cleanup_.Release();
}

std::unique_ptr<DocumentOutput> OpenOutputFile(const std::filesystem::path& target) {
    return std::make_unique<OutputFile>(target);
}

}  // namespace rimtext
