#include "platform/files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/SystemError.h"
#include "base/UserError.h"

namespace rimtext {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& lockFile, int error) {
    throw UserError("ロックファイル " + lockFile.string() + " を使えません (" + SystemErrorText(error) + ")");
}

}  // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockFile) {
    // Read-only is enough for flock, and lets a run use a lock file that
    // another user created. Removing the file after use would let a waiting
    // run lock a name that no longer leads to the file the next run locks.
    do {
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) Fail(lockFile, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd_);
        Fail(lockFile, error);
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    // Closing the only descriptor drops the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace rimtext
