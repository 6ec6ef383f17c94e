#pragma once
// The pieces of replacing a file whole, shared by the document outputs
// (OutputFile) and the drawing that --convert-all rewrites (DrawingFile):
// the name a chain of links ends in, a temporary file beside it that takes
// the old file's owner and mode, the flush to disk, the rename, the
// folder's flush. Calls report errno (0 for success), so that each caller
// words the message for its own file.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "platform/files/SignalCleanup.h"

namespace rimtext {

// The name that a chain of links ends in; it need not exist yet. Folders on
// the way may be links themselves: rename only cares about the last name.
// Empty, with `error` set (ELOOP for a loop), when the chain cannot be
// followed.
std::filesystem::path FinalTarget(std::filesystem::path path, int& error);

// "<name>.XXXXXX" beside `final`, cut so that it stays a legal name.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& final);

// A file made under a fresh name beside the one it is to replace. TERM, INT
// and HUP remove it while it exists; so does its destruction, unless it was
// renamed over its target.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { Remove(); }
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates it, open for writing, with `mode` less the umask.
    int Create(const std::filesystem::path& final, mode_t mode);
    // An existing file's owner (where we may set it: as root) and
    // permissions, but not setuid, setgid or sticky: they were meant for
    // the file's old content.
    void TakeOwnerAndModeOf(const struct stat& existing);
    int WriteAll(std::string_view bytes);
    // Flushed to disk and closed: what a rename then shows is complete.
    int SyncAndClose();
    // Renamed over `final`; nothing is left to remove afterwards.
    int RenameOver(const std::filesystem::path& final);
    // Closed and removed, if it is still there.
    void Remove() noexcept;

    bool Exists() const { return !path_.empty(); }
    int Fd() const { return fd_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;  // empty once renamed or removed
    SignalCleanup cleanup_;
    int fd_ = -1;
};

// Flushes the folder, so that a rename in it outlives a crash.
int SyncFolder(const std::filesystem::path& folder);

}  // namespace rimtext
