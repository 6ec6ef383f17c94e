#pragma once
// The stand-in host's automation objects (AutoCAD's model, every object an
// IDispatch whose members are looked up by name) and the message filter
// that rejects calls while the script wants the host busy.

#include <windows.h>
#include <ole2.h>

#include "tests/hostlink/standin/StandInHost.h"

namespace rimtext::standin {

// The application object, with one reference for the caller. It is not
// counted among the live objects: the running object table holds it for
// as long as the host runs.
IDispatch* MakeApplication(Host& host, HWND window);

// With one reference for the caller (CoRegisterMessageFilter).
IMessageFilter* MakeMessageFilter(Host& host);

}  // namespace rimtext::standin
