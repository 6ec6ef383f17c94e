#pragma once
// What CAD mode needs from the program it runs in: the window (or the
// terminal) and the lock on the file it shares with the host.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace rimtext {

// What CAD mode asks of the window (or the terminal) it runs from.
class HostUi {
public:
    virtual ~HostUi() = default;
    // A message box captioned "Rimtext" without icon (UTF-8), for the
    // caller's own messages: the commands report through their results.
    virtual void ShowMessage(const std::string& message) = 0;
    virtual void MinimizeMainWindow() {}
    virtual void RestoreMainWindow() {}
    virtual void BringWindowToForeground(std::int32_t /*windowHandle*/) {}
    // The idle poll's pause between two questions to the host.
    virtual void Sleep(int milliseconds);
};

// An exclusive lock, held while the object lives. CAD-mode runs take turns
// with the file beside the executable through one.
class HeldLock {
public:
    virtual ~HeldLock() = default;
};

// Takes the lock on the lock file (waiting for another run to let it go).
using LockTaker = std::function<std::unique_ptr<HeldLock>(const std::filesystem::path& lockFile)>;

}  // namespace rimtext
