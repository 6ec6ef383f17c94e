#include "winapp/Controls.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "base/Utf.h"
#include "winapp/ProgramPicture.h"

namespace rimtext {

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring Wide(const std::string& utf8) { return Wide(Utf8ToUtf16(utf8)); }

std::u16string Utf16Of(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

std::string Utf8Of(const std::wstring& text) { return Utf16ToUtf8(Utf16Of(text)); }

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

namespace {

constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr wchar_t kPictureClass[] = L"TImage";

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(window, &area);
        FillRect(reinterpret_cast<HDC>(wParam), &area, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        // Raised inner and lowered outer bevel.
        DrawEdge(dc, &area, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
        // The panel only holds its controls: their notifications are for the
        // window it stands in.
        return SendMessageW(GetParent(window), message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        if (auto* bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            BITMAP info;
            GetObjectW(bitmap, sizeof info, &info);
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ previous = SelectObject(source, bitmap);
            BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, previous);
            DeleteDC(source);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_NCDESTROY:
        if (auto* bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(window, GWLP_USERDATA))) DeleteObject(bitmap);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterOnce(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(ProgramInstance(), name, &existing)) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ProgramInstance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

// The picture over the button face as a bitmap of the control's device.
HBITMAP PictureBitmap(int width, int height) {
    const PictureImage picture = DrawProgramPicture(width, height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const unsigned faceRed = GetRValue(face), faceGreen = GetGValue(face), faceBlue = GetBValue(face);
    auto* out = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t p = picture.pixels[i];
        const unsigned rest = 255 - (p >> 24);
        const auto over = [rest](unsigned colour, unsigned background) {
            return std::min(255u, colour + (background * rest + 127) / 255);
        };
        out[i] =
            over((p >> 16) & 0xFF, faceRed) << 16 | over((p >> 8) & 0xFF, faceGreen) << 8 | over(p & 0xFF, faceBlue);
    }
    return bitmap;
}

}  // namespace

HWND CreatePanel(HWND parent, RECT place, int id) {
    RegisterOnce(kPanelClass, PanelProc);
    return CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, place.left,
                           place.top, place.right - place.left, place.bottom - place.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ProgramInstance(), nullptr);
}

HWND CreateProgramPictureControl(HWND parent, RECT place, int id) {
    RegisterOnce(kPictureClass, PictureProc);
    const int width = place.right - place.left, height = place.bottom - place.top;
    HWND control =
        CreateWindowExW(0, kPictureClass, L"", WS_CHILD | WS_VISIBLE, place.left, place.top, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ProgramInstance(), nullptr);
    if (control == nullptr) return nullptr;
    // Stretched proportionally: the picture's height binds in a place wider
    // than the picture's shape, its width in a narrower one.
    const bool widthBinds = kProgramPictureWidth * height > width * kProgramPictureHeight;
    const int pictureWidth =
        widthBinds ? width : (kProgramPictureWidth * height + kProgramPictureHeight / 2) / kProgramPictureHeight;
    const int pictureHeight =
        widthBinds ? (kProgramPictureHeight * width + kProgramPictureWidth / 2) / kProgramPictureWidth : height;
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(PictureBitmap(pictureWidth, pictureHeight)));
    return control;
}

RECT PlaceInParent(HWND control) {
    RECT place;
    GetWindowRect(control, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

HFONT CreatePixelFont(const wchar_t* face, int pixels, BYTE charset, BYTE pitch) {
    LOGFONTW font{};
    font.lfHeight = -pixels;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = charset;
    font.lfPitchAndFamily = pitch;
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

}  // namespace rimtext
