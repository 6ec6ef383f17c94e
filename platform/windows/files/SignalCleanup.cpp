// The console's events in place of the signals: a handler set with
// SetConsoleCtrlHandler at the first registration. Windows runs it on a
// thread of its own, so it may take the lock the registrations take
// (unlike a signal handler, which may only make async-signal-safe calls).
// It stays installed: with nothing registered it leaves the event to the
// next handler, as if it were not there. Taking it away again would call
// into the console's own lock while ours is held, which the handler's
// thread may hold the other way round.
#include "platform/files/SignalCleanup.h"

#include <array>
#include <mutex>
#include <string>

#include "platform/windows/files/ConsoleCleanup.h"
#include "platform/windows/files/WindowsFiles.h"

namespace rimtext {

namespace {

// A run writes one or two files at a time; places to spare.
constexpr int kSlotCount = 16;

struct Registry {
    std::mutex mutex;
    std::array<std::wstring, kSlotCount> paths;  // as the W calls take them
    std::array<bool, kSlotCount> active{};
};

// Made at the first registration, not before main.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool IsCleanupEvent(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
           event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI RemoveOnConsoleEvent(DWORD event) { return RunConsoleCleanup(event) ? TRUE : FALSE; }

// -1 when every place is taken: the file then goes unprotected.
int ClaimSlot(const std::filesystem::path::string_type& path) {
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(RemoveOnConsoleEvent, TRUE); });
    std::wstring systemPath = SystemPath(path);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (int i = 0; i < kSlotCount; ++i) {
        if (registry.active[i]) continue;
        registry.paths[i] = std::move(systemPath);
        registry.active[i] = true;
        return i;
    }
    return -1;
}

}  // namespace

bool RunConsoleCleanup(unsigned long event) {
    if (!IsCleanupEvent(event)) return false;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // A file still open (ours, opened with FILE_SHARE_DELETE) goes when
    // the process ends and its handles close.
    for (int i = 0; i < kSlotCount; ++i)
        if (registry.active[i]) DeleteFileW(registry.paths[i].c_str());
    return false;
}

SignalCleanup::SignalCleanup(const std::filesystem::path::string_type& path) : slot_(ClaimSlot(path)) {}

void SignalCleanup::Release() noexcept {
    if (slot_ < 0) return;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.active[slot_] = false;
    registry.paths[slot_].clear();
    slot_ = -1;
}

}  // namespace rimtext
