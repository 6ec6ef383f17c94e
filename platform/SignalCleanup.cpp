#include "platform/SignalCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace rimtext {

namespace {

// The handler may only make async-signal-safe calls, so each registered
// thing sits in a fixed place, published by a lock-free flag.

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = 3;
// A run writes one file at a time and starts one host; places to spare.
constexpr int kSlotCount = 16;
// The private folder holds the host's registration folder; nothing deeper.
constexpr int kFolderDepth = 4;

struct CleanupSlot {
    std::atomic<bool> active{false};
    SignalCleanup::Kind kind = SignalCleanup::Kind::File;
    pid_t process = 0;
    char path[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free);

CleanupSlot cleanupSlots[kSlotCount];
struct sigaction previousActions[kSignalCount];
bool handlerInstalled[kSignalCount];
int activeSlots = 0;
std::mutex cleanupMutex;

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes everything in the open folder `fd` and closes it, with calls that
// are safe in a signal handler. Removing entries while reading the folder
// may skip some, so it reads again until a pass finds nothing to remove.
void EmptyFolder(int fd, int depth) {
    alignas(dirent64) char buffer[4096];
    for (int pass = 0; pass < 8; ++pass) {
        bool removed = false;
        if (lseek(fd, 0, SEEK_SET) != 0) break;
        for (;;) {
            const ssize_t got = getdents64(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t offset = 0; offset < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (IsDotOrDotDot(name)) continue;
                if (unlinkat(fd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if ((errno != EISDIR && errno != EPERM) || depth == 0) continue;
                const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) continue;
                EmptyFolder(child, depth - 1);
                if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
            }
        }
        if (!removed) break;
    }
    close(fd);
}

void RemoveFolder(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    EmptyFolder(fd, kFolderDepth);
    rmdir(path);
}

extern "C" void UndoAndDie(int signal) {
    const int savedErrno = errno;
    // Processes first: a host still running could write into the folder
    // being removed.
    for (CleanupSlot& slot : cleanupSlots) {
        if (!slot.active.load(std::memory_order_acquire) || slot.kind != SignalCleanup::Kind::Process) continue;
        kill(slot.process, SIGKILL);
        while (waitpid(slot.process, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.active.load(std::memory_order_acquire) && slot.kind == SignalCleanup::Kind::File) unlink(slot.path);
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.active.load(std::memory_order_acquire) && slot.kind == SignalCleanup::Kind::Folder)
            RemoveFolder(slot.path);
    for (int i = 0; i < kSignalCount; ++i)
        if (kCleanupSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    // Blocked while the handler runs: once it returns, the signal takes its
    // previous course, by default the end of the process.
    raise(signal);
    errno = savedErrno;
}

bool IsOurHandler(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == UndoAndDie;
}

void InstallHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        handlerInstalled[i] = false;
        if (sigaction(kCleanupSignals[i], nullptr, &previousActions[i]) != 0) continue;
        // An ignored signal (nohup's HUP, a background job's INT) stays
        // ignored: the run goes on, so what it made must stay too.
        if (!(previousActions[i].sa_flags & SA_SIGINFO) && previousActions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = UndoAndDie;
        sigemptyset(&action.sa_mask);
        for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        handlerInstalled[i] = sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
}

void RestoreHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!handlerInstalled[i]) continue;
        handlerInstalled[i] = false;
        // A handler set after ours is not ours to undo.
        struct sigaction current {};
        if (sigaction(kCleanupSignals[i], nullptr, &current) == 0 && IsOurHandler(current))
            sigaction(kCleanupSignals[i], &previousActions[i], nullptr);
    }
}

// -1 when every place is taken: the thing then goes unprotected.
int ClaimSlot(SignalCleanup::Kind kind, const std::string& path, pid_t process) {
    if (path.size() >= PATH_MAX) return -1;
    std::lock_guard lock(cleanupMutex);
    for (int i = 0; i < kSlotCount; ++i) {
        CleanupSlot& slot = cleanupSlots[i];
        if (slot.active.load(std::memory_order_relaxed)) continue;
        if (activeSlots == 0) InstallHandlers();
        slot.kind = kind;
        slot.process = process;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.active.store(true, std::memory_order_release);
        ++activeSlots;
        return i;
    }
    return -1;
}

}  // namespace

SignalCleanup::SignalCleanup(Kind kind, const std::string& path) : slot_(ClaimSlot(kind, path, 0)) {}

SignalCleanup::SignalCleanup(pid_t process) : slot_(ClaimSlot(Kind::Process, std::string(), process)) {}

SignalCleanup& SignalCleanup::operator=(SignalCleanup&& other) noexcept {
    if (this != &other) {
        Release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void SignalCleanup::Release() noexcept {
    if (slot_ < 0) return;
    std::lock_guard lock(cleanupMutex);
    cleanupSlots[slot_].active.store(false, std::memory_order_release);
    slot_ = -1;
    if (--activeSlots == 0) RestoreHandlers();
}

}  // namespace rimtext
