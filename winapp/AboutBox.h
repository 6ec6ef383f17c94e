#pragma once
// The about box: a modal dialog built in code, its controls at the form's
// places in pixels.

#include "winapp/Win32.h"

namespace rimtext {

class TAboutBox {
public:
    TAboutBox() = default;
    ~TAboutBox();
    TAboutBox(const TAboutBox&) = delete;
    TAboutBox& operator=(const TAboutBox&) = delete;

    // Shows the box modally over `owner`, centred on the screen, until its
    // OK button or its close box ends it; IDOK or IDCANCEL.
    INT_PTR ShowModal(HWND owner);

    // While the box is shown: the box and its controls.
    HWND Handle = nullptr;
    HWND Panel1 = nullptr;
    HWND ProgramIcon = nullptr;
    HWND ProductName = nullptr;
    HWND Version = nullptr;
    HWND OKButton = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Initialise(HWND dialog);

    HFONT font_ = nullptr;
};

}  // namespace rimtext
