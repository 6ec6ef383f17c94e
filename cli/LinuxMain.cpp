// rimtext-cli's entry point on Linux: the arguments are the bytes the shell
// passed (UTF-8), the host CAD is reached through its socket.

#include <memory>

#include "cli/CommandLine.h"
#include "platform/linux/hostlink/HostTransport.h"
#include "platform/linux/hostlink/IcadProbe.h"

namespace rimtext::cli {

std::unique_ptr<HostConnector> ConnectToHost() { return std::make_unique<SocketHostConnector>(); }

IcadProbe& SystemIcadProbe() {
    static DesktopIcadProbe probe;
    return probe;
}

}  // namespace rimtext::cli

int main(int argc, char** argv) { return rimtext::cli::RunCommandLine(argc, argv); }
