// The host link on Linux: the stand-in host's socket, and no IntelliCAD.

#include "platform/hostlink/HostLink.h"

#include "platform/linux/hostlink/HostTransport.h"
#include "platform/linux/hostlink/IcadProbe.h"

namespace rimtext {

std::unique_ptr<HostConnector> ConnectHostCad(const HostLinkOptions& options) {
    HostTransportOptions transport;
    transport.progId = options.progId;
    return std::make_unique<SocketHostConnector>(std::move(transport));
}

IcadProbe& DesktopIntelliCadProbe() {
    static DesktopIcadProbe probe;
    return probe;
}

}  // namespace rimtext
