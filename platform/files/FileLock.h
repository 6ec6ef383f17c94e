#pragma once
// An exclusive lock on a lock file, for runs of the program that share one
// file and must take turns with it. The lock is advisory: it binds only the
// runs that ask for it (on Windows, LockFileEx on the lock file's first
// byte, which no one reads). The system drops it when its holder ends,
// however it ends, so a killed run never leaves the others waiting.

#include <filesystem>
#include <memory>

#include "host/HostUi.h"
#include "platform/files/NativeFile.h"

namespace rimtext {

class ExclusiveFileLock final : public HeldLock {
public:
    // Waits as long as another run holds the lock; creates the lock file
    // when it is missing and leaves it in place. Throws UserError naming
    // the lock file when it cannot be opened or locked.
    explicit ExclusiveFileLock(const std::filesystem::path& lockFile);
    ~ExclusiveFileLock() override;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    NativeFile fd_ = kNoFile;
};

// The lock taker CAD mode uses.
inline std::unique_ptr<HeldLock> TakeExclusiveFileLock(const std::filesystem::path& lockFile) {
    return std::make_unique<ExclusiveFileLock>(lockFile);
}

}  // namespace rimtext
