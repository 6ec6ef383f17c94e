#pragma once
// The host CAD as the commands see it: its operations by role. A transport
// (platform/) implements them against a running host process. Host objects
// live for one command: whoever obtains them owns them.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace rimtext {

// A failing host call: the command ends with the host's message.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HostState {
public:
    virtual ~HostState() = default;
    virtual bool IsQuiescent() = 0;  // idle flag
};

class HostEntity {
public:
    virtual ~HostEntity() = default;
    virtual void Erase() = 0;
};

class HostDocument {
public:
    virtual ~HostDocument() = default;
    virtual std::u16string GetVariable(const std::u16string& name) = 0;
    virtual std::unique_ptr<HostEntity> ObjectForId(std::int64_t objectId) = 0;
};

class HostApplication {
public:
    virtual ~HostApplication() = default;
    virtual std::unique_ptr<HostDocument> ActiveDocument() = 0;
    virtual std::int32_t MainWindowHandle() = 0;
    virtual void SendCommand(const std::u16string& commandText) = 0;
    virtual std::unique_ptr<HostState> GetState() = 0;
};

// Finds the running host by its ProgID.
class HostConnector {
public:
    virtual ~HostConnector() = default;
    // False when the host is installed but not running; throws HostError
    // when its class is not registered at all.
    virtual bool IsCadRunning() = 0;
    // Throws HostError when the host is not running or refuses.
    virtual std::unique_ptr<HostApplication> GetApplication() = 0;
};

inline constexpr char kHostProgId[] = "BricscadApp.AcadApplication";

// A host that is installed but never running: CAD mode then writes its file
// beside the executable on layer "0" and stops.
class NotRunningHostConnector final : public HostConnector {
public:
    bool IsCadRunning() override { return false; }
    std::unique_ptr<HostApplication> GetApplication() override {
        throw HostError("BricscadApp.AcadApplication is not running");
    }
};

}  // namespace rimtext
