#pragma once
// The host CAD through COM automation (host/HostCad.h's operations): the
// running application object of the ProgID, its members called by name.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "host/HostCad.h"
#include "platform/windows/hostlink/ComAutomation.h"

namespace rimtext {

// The interfaces a host's objects are asked for by their identities; an
// empty one is used through IDispatch alone.
struct ComHostInterfaces {
    std::optional<IID> application, entity, text;
};

// BricsCAD's. Other hosts of the same model name their interfaces apart.
ComHostInterfaces BricscadInterfaces();

struct ComHostLinkOptions {
    std::string progId = kHostProgId;
    // Unset: BricsCAD's for BricsCAD's ProgID, none for any other.
    std::optional<ComHostInterfaces> interfaces;
    // How long a call the host rejects as busy is tried again before its
    // refusal is shown.
    std::chrono::milliseconds busyLimit{10'000};
};

// Enters COM (a single-threaded apartment on the calling thread) and
// registers the busy host's message filter when first used, and leaves
// both when it goes: make it and use it on the user-interface thread, and
// let every host object go before it.
class ComHostConnector final : public HostConnector {
public:
    explicit ComHostConnector(ComHostLinkOptions options = {});
    ~ComHostConnector() override;
    bool IsCadRunning() override;
    std::unique_ptr<HostApplication> GetApplication() override;

private:
    struct Link;
    Link& Connect();
    ComHostLinkOptions options_;
    std::unique_ptr<Link> link_;
};

}  // namespace rimtext
