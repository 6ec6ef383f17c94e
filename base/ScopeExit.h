#pragma once
// Runs an action when the scope ends, however it ends: the commands use it
// to restore the window and clear their flags on error paths too.

#include <utility>

namespace rimtext {

template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

}  // namespace rimtext
