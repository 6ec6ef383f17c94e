#pragma once
// The pieces of replacing a file whole, shared by the document outputs
// (OutputFile) and the drawing that --convert-all rewrites (DrawingFile):
// the name a chain of links ends in, a temporary file beside it that takes
// the old file's owner and mode, the flush to disk, the rename, the
// folder's flush. Calls report the system's error number (errno on Linux,
// the code of GetLastError on Windows; 0 for success), so that each caller
// words the message for its own file.

#if !defined(_WIN32)
#include <sys/stat.h>
#endif
#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/files/NativeFile.h"
#include "platform/files/SignalCleanup.h"

namespace rimtext {

// The name that a chain of links ends in; it need not exist yet. Folders on
// the way may be links themselves: rename only cares about the last name.
// Empty, with `error` set (ELOOP for a loop), when the chain cannot be
// followed.
std::filesystem::path FinalTarget(std::filesystem::path path, int& error);

// "<name>.XXXXXX" beside `final`, cut so that it stays a legal name.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& final);

// A file made beside the one it is to replace. Where the file system has
// unnamed files (O_TMPFILE) it has no name until it is complete: a process
// killed in any way leaves nothing behind. Elsewhere it is made under a
// fresh name; TERM, INT and HUP remove it while it exists (on Windows:
// Ctrl-C, Ctrl-Break and the console's closing). Its destruction removes
// it, unless it was renamed over its target.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { Remove(); }
    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::move(other.path_)), cleanup_(std::move(other.cleanup_)), fd_(other.fd_), unnamed_(other.unnamed_) {
        other.path_.clear();
        other.fd_ = kNoFile;
        other.unnamed_ = false;
    }
    TemporaryFile& operator=(TemporaryFile&& other) noexcept {
        if (this != &other) {
            Remove();
            path_ = std::move(other.path_);
            cleanup_ = std::move(other.cleanup_);
            fd_ = other.fd_;
            unnamed_ = other.unnamed_;
            other.path_.clear();
            other.fd_ = kNoFile;
            other.unnamed_ = false;
        }
        return *this;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates it, open for writing, with `mode` less the umask: unnamed
    // where the folder's file system allows, else named. (Windows has no
    // unnamed files, and a new file there takes its folder's permissions:
    // `mode` is not used.)
    int Create(const std::filesystem::path& final, mode_t mode);
    // Always under a fresh name.
    int CreateNamed(const std::filesystem::path& final, mode_t mode);
#if !defined(_WIN32)
    // An existing file's owner and group where we may set them (both as
    // root; the group where we belong to it) and permissions, but not
    // setuid, setgid or sticky: they were meant for the file's old content.
    // (On Windows RenameOver keeps the replaced file's attributes and
    // permissions.)
    void TakeOwnerAndModeOf(const struct stat& existing);
#endif
    int WriteAll(std::string_view bytes);
    // Flushed to disk and closed (an unnamed file stays open until it is
    // given its name): what a rename then shows is complete.
    int SyncAndClose();
    // Renamed over `final` (an unnamed file linked under a fresh name
    // first: a link cannot replace a file); nothing is left to remove
    // afterwards.
    int RenameOver(const std::filesystem::path& final);
    // Closed and removed, if it is still there.
    void Remove() noexcept;

    bool Exists() const { return !path_.empty() || unnamed_; }
    bool Unnamed() const { return unnamed_; }
    NativeFile Fd() const { return fd_; }
    // Empty for an unnamed file.
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;  // empty once renamed or removed
    SignalCleanup cleanup_;
    NativeFile fd_ = kNoFile;
    bool unnamed_ = false;  // an O_TMPFILE not yet linked
};

// Whether Create may make unnamed files (it does by default). Tests of the
// named files' road turn it off.
void AllowUnnamedTemporaryFiles(bool allowed);

// Closes the file; the system's error, 0 when it is closed (Linux closes a
// descriptor even when close reports EINTR, which is no error here).
int CloseFile(NativeFile file);

// Flushes the folder, so that a rename in it outlives a crash.
int SyncFolder(const std::filesystem::path& folder);

}  // namespace rimtext
