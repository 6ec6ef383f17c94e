/*
 * Writes the bytes to a uniquely named temporary file in the target's own folder, then moves it
 * into place with rename. TemporaryFile owns both the descriptor and the name, so a throw at a
 * later step closes and unlinks it; Commit, called last, turns the unlinking off. Errors go
 * through Fail, which names the target rather than the temporary file.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "output/UserError.h"

namespace rimtext {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& target, int error) {
    throw UserError(target.string() + " に書き込めません (" + std::strerror(error) + ")");
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        path_ = target;
        path_ += ".XXXXXX";
        std::string pattern = path_.string();
        fd_ = mkstemp(pattern.data());
        if (fd_ < 0) Fail(target, errno);
        // mkstemp has replaced the X's in pattern, so path_ takes the real name for the later
        // rename and unlink.
        path_ = pattern;
    }
    ~TemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (!committed_) unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_; }
    const std::filesystem::path& Path() const { return path_; }
    int Close() {
        const int result = close(fd_);
        fd_ = -1;
        return result;
    }
    void Commit() { committed_ = true; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view content) {
    TemporaryFile temporary(target);
    // An existing file keeps its permissions; a new one gets the usual
    // 0666 less the umask, not mkstemp's 0600.
    struct stat existing {};
    mode_t mode = 0;
    if (stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so the old mask goes straight back; with 022 a new
        // file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(temporary.Fd(), mode);

    const char* data = content.data();
    std::size_t left = content.size();
    // write may take fewer bytes than asked: 4096 of 10000 leaves 5904 for the next turn.
    while (left > 0) {
        const ssize_t written = write(temporary.Fd(), data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(target, errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Flushed before the rename, so that a crash does not leave the target's name on content that
    // never reached the disk.
    if (fsync(temporary.Fd()) != 0) Fail(target, errno);
    if (temporary.Close() != 0) Fail(target, errno);
    if (rename(temporary.Path().c_str(), target.c_str()) != 0) Fail(target, errno);
    temporary.Commit();
}

}  // namespace rimtext
