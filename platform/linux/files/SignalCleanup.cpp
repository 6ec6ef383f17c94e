#include "platform/files/SignalCleanup.h"

#include <limits.h>
#include <signal.h>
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
// A run writes one or two files at a time; places to spare.
constexpr int kSlotCount = 16;

struct CleanupSlot {
    std::atomic<bool> active{false};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free);

// Zeroed by the loader, not by a constructor before main: a constructor
// would write to each slot, touching 16 pages at every start.
constinit CleanupSlot cleanupSlots[kSlotCount];
struct sigaction previousActions[kSignalCount];
bool handlerInstalled[kSignalCount];
int activeSlots = 0;
std::mutex cleanupMutex;

extern "C" void UndoAndDie(int signal) {
    const int savedErrno = errno;
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.active.load(std::memory_order_acquire)) unlink(slot.path);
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
        if (!(previousActions[i].sa_flags & SA_SIGINFO) && previousActions[i].sa_handler == SIG_IGN) continue;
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
int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    std::lock_guard lock(cleanupMutex);
    for (int i = 0; i < kSlotCount; ++i) {
        CleanupSlot& slot = cleanupSlots[i];
        if (slot.active.load(std::memory_order_relaxed)) continue;
        if (activeSlots == 0) InstallHandlers();
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.active.store(true, std::memory_order_release);
        ++activeSlots;
        return i;
    }
    return -1;
}

}  // namespace

SignalCleanup::SignalCleanup(const std::string& path) : slot_(ClaimSlot(path)) {}

void SignalCleanup::Release() noexcept {
    if (slot_ < 0) return;
    std::lock_guard lock(cleanupMutex);
    cleanupSlots[slot_].active.store(false, std::memory_order_release);
    slot_ = -1;
    if (--activeSlots == 0) RestoreHandlers();
}

}  // namespace rimtext
