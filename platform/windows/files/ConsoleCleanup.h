#pragma once
// The console's control handler behind SignalCleanup, open to the tests:
// Wine raises no console event in a process without a console, so the
// tests run what the handler runs themselves.

namespace rimtext {

// What the handler does for `event` (CTRL_C_EVENT, CTRL_BREAK_EVENT,
// CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT): removes every
// registered file. Always false, so that the event then takes its course
// (the next handler, by default the end of the process).
bool RunConsoleCleanup(unsigned long event);

}  // namespace rimtext
