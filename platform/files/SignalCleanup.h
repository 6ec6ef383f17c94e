#pragma once
// What a run leaves behind when TERM, INT or HUP ends it part way: its
// temporary files. While any is registered here, those signals first remove
// it, then take their previous course (by default the end of the process,
// which still dies of the signal). An ignored signal stays ignored: the run
// goes on.
//
// On Windows the console's events stand for the signals: Ctrl-C, Ctrl-Break,
// the console's closing, logoff and shutdown remove the files, then the
// event takes its course (by default the end of the process). Ctrl-C that
// the process ignores never reaches the handler: the run goes on.

#include <filesystem>

namespace rimtext {

class SignalCleanup {
public:
    SignalCleanup() = default;
    // Registers the file `path` before it is created, so that no moment
    // exists in which it is there and the handler does not know it.
    explicit SignalCleanup(const std::filesystem::path::string_type& path);
    ~SignalCleanup() { Release(); }
    SignalCleanup(SignalCleanup&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    SignalCleanup& operator=(SignalCleanup&& other) noexcept {
        if (this != &other) {
            Release();
            slot_ = other.slot_;
            other.slot_ = -1;
        }
        return *this;
    }
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    // Nothing to undo any more (the file was renamed).
    void Release() noexcept;

private:
    int slot_ = -1;  // -1 when unregistered, or when every place was taken
};

}  // namespace rimtext
