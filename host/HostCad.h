#pragma once
// The host CAD as the commands see it: its operations by role. A transport
// (platform/) implements them against a running host process; the tests
// implement them in-process. Host objects live for one command: whoever
// obtains them owns them, and every reference is released when the command
// that obtained it ends, also when an error ends it.
//
// Texts are wide strings (UTF-16) as the host's automation hands them out.
// Every operation either returns its result or throws HostError with the
// host's message.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/UserError.h"

namespace rimtext {

// A failing host call: the command ends with the host's message, which is
// meant for the user like the program's own.
class HostError : public UserError {
public:
    using UserError::UserError;
};

// The host cannot be reached any more: it was closed or killed, or it
// stopped answering. Unlike the host's own refusals, this is never taken
// as a quiet "nothing picked".
class HostConnectionLost : public HostError {
public:
    using HostError::HostError;
};

// The host's class is not registered at all: no host CAD is installed for
// this user. The caller adds how to go on without one.
class HostNotRegistered : public HostError {
public:
    using HostError::HostError;
};

// The host's state object, asked anew for every idle poll.
class HostState {
public:
    virtual ~HostState() = default;
    virtual bool IsQuiescent() = 0;  // idle flag: true once the host runs no command
};

// Horizontal: 0 left, 1 center, 2 right, 3 aligned, 4 middle, 5 fit.
// Vertical: 0 baseline, 1 bottom, 2 middle, 3 top.
struct HostTextAlignment {
    std::int32_t horizontal = 0;
    std::int32_t vertical = 0;
};

// A single-line text entity (host class "AcDbText"), through the text
// interface of the picked object.
class HostTextEntity {
public:
    virtual ~HostTextEntity() = default;
    virtual std::int64_t ObjectId() = 0;
    virtual std::u16string TextStyleName() = 0;
    virtual std::u16string Layer() = 0;
    virtual std::array<double, 3> InsertionPoint() = 0;
    virtual double Rotation() = 0;  // radians
    virtual double Height() = 0;
    virtual double WidthFactor() = 0;
    virtual double ObliqueAngle() = 0;  // radians
    virtual std::u16string TextString() = 0;
    // DXF group 71 of TEXT: 2 backwards, 4 upside down.
    virtual std::int32_t TextGenerationFlags() = 0;
    // How the TEXT is aligned on its alignment point (DXF groups 72 and 73)
    // and that point (group 11), so that its lettering sits where the CAD
    // draws the TEXT.
    virtual HostTextAlignment Alignment() = 0;
    virtual std::array<double, 3> TextAlignmentPoint() = 0;
    // The extrusion direction (DXF group 210): (0,0,-1) mirrors the TEXT's
    // object coordinates in the world's x.
    virtual std::array<double, 3> Normal() = 0;
};

inline constexpr std::int32_t kTextBackwards = 2;
inline constexpr std::int32_t kTextUpsideDown = 4;

// An object of the drawing through the entity interface.
class HostEntity {
public:
    virtual ~HostEntity() = default;
    // The host's class name: "AcDbText" for a TEXT, "AcDbMText", "AcDbLine", ...
    virtual std::u16string ClassName() = 0;
    virtual void Erase() = 0;
    // The same object through the text interface; throws HostError when the
    // object does not offer it.
    virtual std::unique_ptr<HostTextEntity> AsText() = 0;
};

// An object as the pick and the lookup by id hand it out: nothing is known
// of it until it is asked for an interface.
class HostObject {
public:
    virtual ~HostObject() = default;
    // The object through the entity interface (kHostEntityIid); throws
    // HostError with the host's message when the object does not offer it.
    virtual std::unique_ptr<HostEntity> AsEntity() = 0;
};

// A text style's font as the host describes it. An empty typeface means the
// style uses no TrueType face (a shape font).
struct HostFontDescription {
    std::u16string typeface;
    bool bold = false;
    bool italic = false;
    std::int32_t charset = 0;
    std::int32_t pitchAndFamily = 0;
};

class HostTextStyle {
public:
    virtual ~HostTextStyle() = default;
    virtual std::u16string Name() = 0;
    virtual HostFontDescription Font() = 0;
};

class HostTextStyles {
public:
    virtual ~HostTextStyles() = default;
    virtual std::int32_t Count() = 0;
    virtual std::unique_ptr<HostTextStyle> Item(std::int32_t index) = 0;  // 0 to Count() - 1
};

// The object that offers interactive input in the host.
class HostUtility {
public:
    virtual ~HostUtility() = default;
    // Lets the user pick one entity in the host; waits as long as the user
    // takes. Throws HostError when nothing was picked or the user cancelled.
    virtual std::unique_ptr<HostObject> PickEntity(const std::u16string& prompt) = 0;
};

class HostDocument {
public:
    virtual ~HostDocument() = default;
    virtual std::u16string GetVariable(const std::u16string& name) = 0;
    virtual std::unique_ptr<HostObject> ObjectForId(std::int64_t objectId) = 0;
    virtual std::unique_ptr<HostUtility> Utility() = 0;
    virtual std::unique_ptr<HostTextStyles> TextStyles() = 0;
    // The number of entities in the model space (Count of its collection):
    // read before and after an insertion, it tells whether anything arrived.
    virtual std::int32_t ModelSpaceCount() = 0;
};

class HostApplication {
public:
    virtual ~HostApplication() = default;
    virtual std::unique_ptr<HostDocument> ActiveDocument() = 0;
    virtual std::int32_t MainWindowHandle() = 0;
    // Returns once the host has taken the text as command-line input, not
    // when the command has finished.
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
    // Throws HostError when the host is not registered, not running or
    // refuses.
    virtual std::unique_ptr<HostApplication> GetApplication() = 0;
};

inline constexpr char kHostProgId[] = "BricscadApp.AcadApplication";

// Interface identities of the host's automation, used on the wire to ask an
// object for the interface a caller needs.
inline constexpr char kHostApplicationIid[] = "{D48F17B7-773E-4238-A6C6-B2BBEBAA9A1E}";
inline constexpr char kHostEntityIid[] = "{FFE64704-CEBD-4C88-A867-E7C821AFE488}";
inline constexpr char kHostTextIid[] = "{9CD7E38D-0003-410D-B6DF-DE36FD190850}";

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
