#pragma once
// The main window's small rules, whatever toolkit draws it (Qt on Linux,
// Win32 on Windows): what may be typed into the number boxes, how the check
// boxes follow one another and switch the mode, the Create button's caption,
// what the window says when a run ends or a handler fails, and how a run
// takes its turn with the window's input and its close. Texts are UTF-8.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "create/CreateResult.h"
#include "create/RimtextState.h"
#include "host/HostCad.h"

namespace rimtext {

// Edit1KeyPress: the characters that may be typed into the height, width,
// oblique, pitch and hatch-angle boxes: digits, full stop, hyphen-minus and
// Backspace (8). Single characters only: the resulting text is not checked.
bool IsNumericFieldCharacter(char16_t character);

// Button2's caption: "作成" in CAD mode, "DXF" in DXF mode.
inline constexpr char kCreateCaption[] = "作成";
inline constexpr char kDxfCaption[] = "DXF";
const char* CreateButtonCaption(OutputMode mode);

// CheckBox1Click: the mode that the "DXFOUT" box's state stands for.
OutputMode ModeOfDxfBox(bool ticked);

// CheckBox3Click: ticking "輪郭線不要" ticks "ﾊｯﾁﾝｸﾞする". The state the
// hatching box must take, or nullopt where it stays as it is.
std::optional<bool> HatchBoxAfterNoOutlineClick(bool noOutlineTicked);
// CheckBox2Click: unticking "ﾊｯﾁﾝｸﾞする" unticks "輪郭線不要".
std::optional<bool> NoOutlineBoxAfterHatchClick(bool hatchTicked);

// What the window tells the user in its message box when a Create run has
// ended; nullopt where it says nothing (a cancelled dialog, an insertion
// that arrived, a blank text).
std::optional<std::string> CreateEndMessage(const CreateResult& result);

// The text of the standard error box for an error that escaped a handler.
// Where no host CAD is installed at all, it adds how to go on without one,
// which depends on the mode.
std::string HandlerErrorMessage(std::exception_ptr error, OutputMode mode);

// One command at a time: while a command runs (its progress bar repaints,
// CAD mode waits for the host), the window drops the user's input to it,
// and a close asked for meanwhile waits for the command's end.
class CommandTurns {
public:
    bool Busy() const { return busy_; }
    bool CloseRequested() const { return closeRequested_; }
    // Starts a command; false while one runs (the new one is dropped).
    bool Begin();
    // Ends the command; true when a close was asked for meanwhile, which
    // the window then carries out.
    bool End();
    // The window is asked to close: true when it may close now; false while
    // a command runs, and the close is remembered.
    bool MayClose();

private:
    bool busy_ = false;
    bool closeRequested_ = false;
};

// The host CAD a window's commands talk to: the one the window was given,
// else the one `connect` makes for the settings file's ProgID, made for the
// first command that asks; without either, a host that is never running.
class WindowHost {
public:
    using Connect = std::function<std::unique_ptr<HostConnector>(const std::string& progId)>;
    WindowHost(HostConnector* given, Connect connect) : given_(given), connect_(std::move(connect)) {}

    // The host's class, as the settings file names it.
    const std::string& ProgId() const { return progId_; }
    void SetProgId(std::string progId) { progId_ = std::move(progId); }

    HostConnector& Host();

private:
    HostConnector* given_;
    Connect connect_;
    std::string progId_ = kHostProgId;
    std::unique_ptr<HostConnector> owned_;
    NotRunningHostConnector notRunning_;
};

}  // namespace rimtext
