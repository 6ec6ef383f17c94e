#pragma once
// The running window program seen from another process, as a user's tools
// see it: started from a copy beside its own settings, its windows found by
// class and caption (FindWindowW, EnumChildWindows, GetClassNameW), driven
// by messages. For the process tests and the screenshot script's driver.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace rimtext::test {

// One child window of the form as found: its class, text and place within
// its parent, and the parent's class.
struct FoundControl {
    HWND window = nullptr;
    std::wstring className;
    std::wstring text;
    RECT place{};
    HWND parent = nullptr;
};

// The text of any window, also of another process (WM_GETTEXT).
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
RECT PlaceInParent(HWND window);

// rimtext.exe copied into `folder` and started there (its settings file and
// CAD-mode file lie beside the copy); killed on destruction if it still runs.
class RunningWindow {
public:
    RunningWindow(const std::filesystem::path& program, const std::filesystem::path& folder);
    ~RunningWindow();
    RunningWindow(const RunningWindow&) = delete;
    RunningWindow& operator=(const RunningWindow&) = delete;

    // The main window (class "TForm1", caption "Rimtext"); null when it did
    // not show within the time.
    HWND Form(std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Every child of the form, the panels' included.
    std::vector<FoundControl> Controls();
    // The child of `parent` (the form when null) with the class and place.
    HWND Control(const std::wstring& className, RECT place, HWND parent = nullptr);
    // A dialog (class "#32770") of the program with the caption (any caption
    // when empty), waited for.
    HWND Dialog(const std::wstring& caption = {}, std::chrono::milliseconds wait = std::chrono::seconds(30));
    // Waits for the program to end; its exit code, or -1 when it still runs.
    int WaitForExit(std::chrono::milliseconds wait = std::chrono::seconds(30));

    DWORD ProcessId() const { return process_.dwProcessId; }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    PROCESS_INFORMATION process_{};
    HWND form_ = nullptr;
};

// The message box's text (its static text, control 0xFFFF).
std::wstring MessageBoxText(HWND box);
// True when the dialog shows an icon (a visible SS_ICON static holding one).
bool ShowsIcon(HWND dialog);

// The folder of the running test program.
std::filesystem::path ThisProgramFolder();

// The entries of the settings file's Rimkit section in the file's order, as
// the profile calls read them.
std::vector<std::wstring> SectionLines(const std::filesystem::path& file);

}  // namespace rimtext::test
