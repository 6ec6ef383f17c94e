/*
 * Supplies the default poll pause by blocking the calling thread.
 */
#include "host/HostUi.h"

#include <chrono>
#include <thread>

namespace rimtext {

// May sleep longer than asked, never less.
void HostUi::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace rimtext
