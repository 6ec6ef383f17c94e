#include "platform/files/FileReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace rimtext {

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit for a path

std::atomic<bool> unnamedAllowed{true};

// An unnamed file gets its name through /proc/self/fd (linkat with
// AT_EMPTY_PATH needs a privilege): without /proc, files are named.
bool CanNameUnnamedFiles() { return access("/proc/self/fd", X_OK) == 0; }

// What open says when the file system (or the kernel) has no unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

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

void AllowUnnamedTemporaryFiles(bool allowed) { unnamedAllowed = allowed; }

int CloseFile(int fd) {
    // Linux closes the descriptor even when close reports EINTR.
    return close(fd) != 0 && errno != EINTR ? errno : 0;
}

int TemporaryFile::Create(const std::filesystem::path& final, mode_t mode) {
    Remove();
    if (unnamedAllowed && CanNameUnnamedFiles()) {
        // Its name at the end must fit, as a named file's would now.
        if (TemporaryPathBeside(final).native().size() >= PATH_MAX) return ENAMETOOLONG;
        const std::filesystem::path folder = final.parent_path();
        const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = fd;
            unnamed_ = true;
            return 0;
        }
        if (!NoUnnamedFiles(errno)) return errno;
    }
    return CreateNamed(final, mode);
}

int TemporaryFile::CreateNamed(const std::filesystem::path& final, mode_t mode) {
    Remove();
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path path = TemporaryPathBeside(final);
        if (path.native().size() >= PATH_MAX) return ENAMETOOLONG;
        // Registered before it exists: no moment in which a signal would
        // leave it behind.
        SignalCleanup cleanup(path.native());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            path_ = std::move(path);
            cleanup_ = std::move(cleanup);
            fd_ = fd;
            return 0;
        }
        const int error = errno;
        if (error != EEXIST || attempt >= 100) return error;
    }
}

void TemporaryFile::TakeOwnerAndModeOf(const struct stat& existing) {
    // Only root may give a file away; a user may still give it a group of
    // theirs. Either way before the mode, which a change of owner trims.
    if (fchown(fd_, existing.st_uid, existing.st_gid) != 0 && errno == EPERM) {
        [[maybe_unused]] const int grouped = fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
    }
    fchmod(fd_, existing.st_mode & 0777);
}

int TemporaryFile::WriteAll(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t written = write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int TemporaryFile::SyncAndClose() {
    if (fsync(fd_) != 0) return errno;
    if (unnamed_) return 0;  // linkat needs it open
    const int fd = fd_;
    fd_ = -1;
    return CloseFile(fd);
}

int TemporaryFile::RenameOver(const std::filesystem::path& final) {
    if (unnamed_) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        for (int attempt = 0;; ++attempt) {
            const std::filesystem::path named = TemporaryPathBeside(final);
            if (named.native().size() >= PATH_MAX) return ENAMETOOLONG;
            // The name is there only for the moment between the link and
            // the rename.
            SignalCleanup cleanup(named.native());
            if (linkat(AT_FDCWD, self, AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST && attempt < 100) continue;
                return errno;
            }
            if (rename(named.c_str(), final.c_str()) != 0) {
                const int error = errno;
                unlink(named.c_str());
                return error;
            }
            cleanup.Release();
            unnamed_ = false;
            const int fd = fd_;
            fd_ = -1;
            return CloseFile(fd);
        }
    }
    if (rename(path_.c_str(), final.c_str()) != 0) return errno;
    // Renamed first, released after: a signal in between finds no file of
    // that name to remove.
    path_.clear();
    cleanup_.Release();
    return 0;
}

void TemporaryFile::Remove() noexcept {
    // An unnamed file goes with its last descriptor.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
    cleanup_.Release();
}

int SyncFolder(const std::filesystem::path& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = fsync(fd) != 0 ? errno : 0;
    close(fd);
    return error;
}

}  // namespace rimtext
