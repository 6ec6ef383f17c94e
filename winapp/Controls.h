#pragma once
// The window classes of the form's own kinds of control: the panel with its
// bevels, which holds controls and passes their notifications on to its
// parent, and the picture of the about box.

#include "winapp/Win32.h"

#include <string>

namespace rimtext {

// The text as Windows takes it, and back (UTF-8 on the program's side).
std::wstring Wide(const std::string& utf8);
std::wstring Wide(const std::u16string& text);
std::string Utf8Of(const std::wstring& text);
std::u16string Utf16Of(const std::wstring& text);

HINSTANCE ProgramInstance();

// A panel (class "TPanel") with a raised inner and a lowered outer bevel,
// in the button face's colour. Tab moves through its controls.
HWND CreatePanel(HWND parent, RECT place, int id);

// The program picture (class "TImage") at the top left of its place,
// proportionally fitted to the place's height, over the button face.
HWND CreateProgramPictureControl(HWND parent, RECT place, int id);

// A control's place within its parent's client area.
RECT PlaceInParent(HWND control);

// Font of the form's kinds: height in pixels (the em, as a negative
// LOGFONT height).
HFONT CreatePixelFont(const wchar_t* face, int pixels, BYTE charset, BYTE pitch = DEFAULT_PITCH);

}  // namespace rimtext
