#pragma once
// The host CAD's objects as the commands see them (host/HostCad.h), on the
// far side of the host link (HostWire.h): every operation one call.

#include <memory>

#include "host/HostCad.h"
#include "platform/linux/hostlink/HostWire.h"

namespace rimtext {

class SocketHostConnector final : public HostConnector {
public:
    explicit SocketHostConnector(HostTransportOptions options = {});
    bool IsCadRunning() override;
    std::unique_ptr<HostApplication> GetApplication() override;

private:
    HostTransportOptions options_;
};

}  // namespace rimtext
