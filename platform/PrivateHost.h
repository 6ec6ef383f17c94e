#pragma once
// A stand-in host CAD of the program's own, for one run: started on a copy
// of a drawing in a private folder, registered in that folder only, so no
// other program (and no other run) finds it or shares its files.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SignalCleanup.h"

namespace rimtext {

// A fresh folder (mode 0700) under $TMPDIR or /tmp, removed with all it
// holds when the object goes. Throws UserError when it cannot be made.
// TERM, INT and HUP remove it too.
class PrivateFolder {
public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    SignalCleanup cleanup_;
};

// The host program beside the executable ("rimtext-host").
std::filesystem::path HostProgramPath(const std::filesystem::path& executablePath);

// One host process on `drawing`, registered in `registrationFolder` (its
// RIMTEXT_HOST_DIR), its console in `logFile`, its standard input empty so
// that any question it would ask is cancelled. The constructor returns
// once the host is listening; it throws UserError with the host's own
// words when the host ends first (a drawing it cannot read) or does not
// come up within `startTimeout`. The process is stopped (TERM, then KILL)
// when the object goes, and killed by TERM, INT and HUP before they end
// this process; the host ends by itself once this process is gone.
class HostProcessRun {
public:
    HostProcessRun(const std::filesystem::path& hostProgram, const std::filesystem::path& drawing,
                   const std::filesystem::path& registrationFolder, const std::filesystem::path& logFile,
                   const std::vector<std::string>& options,
                   std::chrono::milliseconds startTimeout = std::chrono::seconds(30));
    ~HostProcessRun();
    HostProcessRun(const HostProcessRun&) = delete;
    HostProcessRun& operator=(const HostProcessRun&) = delete;

    // Asks the host to end and waits for it.
    void Stop();

private:
    // Whether the host has ended, without reaping it: until it is reaped its
    // number goes to no other process, so the signal cleanup may kill it.
    bool Ended() const;
    void Reap();

    pid_t pid_ = -1;
    std::filesystem::path logFile_;
    SignalCleanup cleanup_;
};

}  // namespace rimtext
