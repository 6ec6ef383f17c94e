/*
 * Shows a modal about dialog built from an in-memory template instead of a resource. ShowModal
 * passes its object pointer through the dialog's creation parameter; DialogProc stores it at
 * WM_INITDIALOG and hands over to Initialise, which sizes the window and creates the controls. The
 * font outlives each showing, while the window handles are valid only as long as the dialog is
 * open.
 */
#include "winapp/AboutBox.h"

#include <algorithm>
#include <cstring>

#include "winapp/Controls.h"

namespace rimtext {

namespace {

constexpr int kClientWidth = 244;
constexpr int kClientHeight = 144;
constexpr wchar_t kCaption[] = L"バージョン情報";

// Widens a label to its measured text plus one pixel, but never narrows it: at 180 wide, an extent
// of 200 gives 201, while 150 leaves 180. Text beyond 127 characters isn't measured.
void FitWidth(HWND label, HFONT font) {
    wchar_t text[128];
    const int length = GetWindowTextW(label, text, static_cast<int>(std::size(text)));
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    // The font must leave the DC before release, since the caller still owns it and deletes it
    // later.
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    const RECT place = PlaceInParent(label);
    const int width = std::max<int>(place.right - place.left, extent.cx + 1);
    SetWindowPos(label, nullptr, 0, 0, width, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Label(HWND parent, const wchar_t* text, RECT place, HFONT font) {
    HWND label = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, place.left,
                                 place.top, place.right - place.left, place.bottom - place.top, parent, nullptr,
                                 ProgramInstance(), nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    FitWidth(label, font);
    return label;
}

}  // namespace

TAboutBox::~TAboutBox() {
    if (font_ != nullptr) DeleteObject(font_);
}

INT_PTR TAboutBox::ShowModal(HWND owner) {
    // The dialog's template: frame and caption only; the controls are made
    // in pixels when it opens.
    alignas(DWORD) std::uint8_t buffer[sizeof(DLGTEMPLATE) + 2 * sizeof(WORD) + sizeof kCaption] = {};
    // Zero items and zero size are deliberate here, as Initialise supplies both. The header takes
    // 18 bytes and the two zero WORDs 4, so the caption starts at offset 22.
    DLGTEMPLATE head{};
    head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::memcpy(buffer, &head, sizeof head);
    // No menu, the dialog class, then the caption.
    std::memcpy(buffer + sizeof head + 2 * sizeof(WORD), kCaption, sizeof kCaption);
    // Created on the first showing and reused after that; Initialise needs it in place before the
    // dialog opens.
    if (font_ == nullptr) font_ = CreatePixelFont(L"ＭＳ Ｐゴシック", 12, SHIFTJIS_CHARSET);
    return DialogBoxIndirectParamW(ProgramInstance(), reinterpret_cast<const DLGTEMPLATE*>(buffer), owner, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void TAboutBox::Initialise(HWND dialog) {
    Handle = dialog;
    // Starts from the wanted client area and grows it by the borders and caption, so the pixel
    // positions below hold whatever the frame's thickness.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Centred on the screen, not on the main window.
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    SetWindowPos(dialog, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, width, height, SWP_NOZORDER);
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

    Panel1 = CreatePanel(dialog, {8, 8, 8 + 233, 8 + 97}, 100);
    ProgramIcon = CreateProgramPictureControl(Panel1, {8, 8, 8 + 34, 8 + 30}, 101);
    ProductName = Label(Panel1, L"Rimtext for BricsCAD V23", {45, 8, 45 + 180, 8 + 12}, font_);
    Version = Label(Panel1, L"Ver.1.30 (Builed 2023.02.12)", {48, 26, 48 + 140, 26 + 12}, font_);
    // Child of the dialog, not of Panel1, so its IDOK command reaches DialogProc directly. Its top
    // at 113 clears the panel's bottom edge at 105.
    OKButton =
        CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 83, 113, 75, 25,
                        dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), ProgramInstance(), nullptr);
    SendMessageW(OKButton, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetFocus(OKButton);
}

INT_PTR CALLBACK TAboutBox::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer.
    auto* box = reinterpret_cast<TAboutBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        box = reinterpret_cast<TAboutBox*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        box->Initialise(dialog);
        return FALSE;  // the focus is set
    case WM_COMMAND:
        // IDCANCEL comes from Esc or the caption's close button. The chosen id becomes ShowModal's
        // result.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The child windows go down with the dialog, so their handles are cleared together; font_
        // stays for the next showing.
        if (box != nullptr)
            box->Handle = box->Panel1 = box->ProgramIcon = box->ProductName = box->Version = box->OKButton = nullptr;
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace rimtext
