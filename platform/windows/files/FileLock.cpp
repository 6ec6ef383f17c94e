// The lock on Windows: LockFileEx on the lock file's first byte. The file
// is empty and nobody reads it, so the lock binds only the runs that take
// it, as flock's does on Linux.
#include "platform/files/FileLock.h"

#include <string>

#include "base/UserError.h"
#include "platform/windows/files/WindowsFiles.h"

namespace rimtext {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& lockFile, int error) {
    throw UserError("ロックファイル " + lockFile.string() + " を使えません (" + ReasonOf(error) + ")");
}

}  // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockFile) {
    // Reading is enough for LockFileEx, and lets a run use a lock file that
    // another user created. No one may remove the file while a run has it
    // open (no FILE_SHARE_DELETE): a waiting run would lock a name that no
    // longer leads to the file the next run locks. A link is not followed.
    const HANDLE file =
        CreateFileW(SystemPath(lockFile).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(lockFile, LastError());
    // Waits as long as another run holds it (the handle is synchronous).
    OVERLAPPED firstByte{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &firstByte)) {
        const int error = LastError();
        CloseHandle(file);
        Fail(lockFile, error);
    }
    fd_ = file;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ == kNoFile) return;
    // Unlocked before the close: a lock that a close leaves behind goes only
    // when the system gets round to it.
    OVERLAPPED firstByte{};
    UnlockFileEx(fd_, 0, 1, 0, &firstByte);
    CloseHandle(fd_);
}

}  // namespace rimtext
