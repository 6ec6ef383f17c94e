#pragma once
// What a run leaves behind when TERM, INT or HUP ends it part way: its
// temporary files, its private folder, the host process it started. While
// anything is registered here, those signals first undo it, then take their
// previous course (by default the end of the process, which still dies of
// the signal). An ignored signal stays ignored: the run goes on.

#include <sys/types.h>

#include <string>

namespace rimtext {

class SignalCleanup {
public:
    enum class Kind {
        File,     // removed
        Folder,   // removed with everything in it
        Process,  // killed and reaped, before any file or folder is removed
    };

    SignalCleanup() = default;
    // Registers the file or folder `path`. A file is registered before it is
    // created, so that no moment exists in which it is there and the handler
    // does not know it; a folder made under a random name (mkdtemp) only
    // once it exists, so that a signal never empties somebody else's.
    SignalCleanup(Kind kind, const std::string& path);
    // Registers a child process; release it before the child is reaped, so
    // that a signal never kills another process given the same number.
    explicit SignalCleanup(pid_t process);
    ~SignalCleanup() { Release(); }
    SignalCleanup(SignalCleanup&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    SignalCleanup& operator=(SignalCleanup&& other) noexcept;
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    // Nothing to undo any more (the file was renamed, the process reaped).
    void Release() noexcept;

private:
    int slot_ = -1;  // -1 when unregistered, or when every place was taken
};

}  // namespace rimtext
