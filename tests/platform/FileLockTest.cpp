// The lock CAD-mode runs take turns with: held while the object lives,
// waited for while another holder has it, the lock file made and left in
// place. Built by both builds; another holder is a second handle of the
// lock file, locked with the system's own call (flock, LockFileEx).

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/UserError.h"
#include "platform/files/FileLock.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

// A holder of the lock other than ExclusiveFileLock: a handle of its own.
class OtherHolder {
public:
    // Tries to lock `lockFile` without waiting.
    explicit OtherHolder(const fs::path& lockFile) {
#if defined(_WIN32)
        handle_ = CreateFileW(lockFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED firstByte{};
        locked_ = handle_ != INVALID_HANDLE_VALUE &&
                  LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte);
#else
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
#endif
    }
    ~OtherHolder() { Close(); }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

    bool Locked() const { return locked_; }
    // Lets the lock go (closing the handle drops it).
    void Close() {
#if defined(_WIN32)
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
#endif
        locked_ = false;
    }

private:
#if defined(_WIN32)
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool locked_ = false;
};

bool LockedElsewhere(const fs::path& lockFile) { return !OtherHolder(lockFile).Locked(); }

TEST(ExclusiveFileLock, IsHeldWhileItLivesAndLeavesTheFileInPlace) {
    const test::TempDir dir;
    const fs::path lockFile = dir / "rimtext.dxf.lock";
    {
        const ExclusiveFileLock lock(lockFile);
        EXPECT_TRUE(fs::exists(lockFile)) << "made when missing";
        EXPECT_TRUE(LockedElsewhere(lockFile));
    }
    EXPECT_FALSE(LockedElsewhere(lockFile)) << "the lock must go with the object";
    EXPECT_TRUE(fs::exists(lockFile)) << "left in place for the next run";
    const ExclusiveFileLock again(lockFile);
    EXPECT_TRUE(LockedElsewhere(lockFile));
}

// While a second handle holds the lock, taking it waits until that handle
// lets it go. (The pause only gives a lock that does not wait the time to
// show it.)
TEST(ExclusiveFileLock, WaitsWhileASecondHandleHoldsIt) {
    const test::TempDir dir;
    const fs::path lockFile = dir / "rimtext.dxf.lock";
    OtherHolder other(lockFile);
    ASSERT_TRUE(other.Locked());
    std::atomic<bool> taken{false};
    std::thread taker([&] {
        const ExclusiveFileLock lock(lockFile);
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(taken) << "taken while another handle held it";
    other.Close();
    taker.join();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(LockedElsewhere(lockFile));
}

TEST(ExclusiveFileLock, AJapaneseLockFileIsLocked) {
    const test::TempDir dir;
    const fs::path folder = dir.Path() / u8"作図フォルダ";
    fs::create_directory(folder);
    const fs::path lockFile = folder / u8"袋.dxf.lock";
    {
        const ExclusiveFileLock lock(lockFile);
        EXPECT_TRUE(LockedElsewhere(lockFile));
    }
    EXPECT_EQ(test::FolderListing(folder), std::vector<std::string>{"袋.dxf.lock file"});
}

TEST(ExclusiveFileLock, ALockFileInAMissingFolderIsNamedInTheError) {
    const test::TempDir dir;
    const fs::path lockFile = dir.Path() / u8"ない" / "rimtext.dxf.lock";
    try {
        ExclusiveFileLock lock(lockFile);
        FAIL() << "a lock file in a missing folder cannot be locked";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("ロックファイル " + lockFile.string() + " を使えません (", 0), 0u)
            << error.what();
    }
}

}  // namespace
}  // namespace rimtext
