#include "winapp/MainWindow.h"

#include <imm.h>

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <exception>

#include "base/UserError.h"
#include "base/Utf.h"
#include "convert/TextConversion.h"
#include "create/CadMode.h"
#include "lettering/Lettering.h"
#include "platform/files/ExecutablePath.h"
#include "platform/files/FileLock.h"
#include "platform/files/OutputFile.h"
#include "platform/files/TextEncoding.h"
#include "settings/SettingsFile.h"
#include "winapp/Controls.h"
#include "winapp/WindowProgram.h"

namespace rimtext {

namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kGothic[] = L"ＭＳ Ｐゴシック";
constexpr wchar_t kMincho[] = L"ＭＳ Ｐ明朝";
constexpr wchar_t kFontNamePrefix[] = L"FontName : ";
constexpr int kClientWidth = 236;
constexpr int kClientHeight = 206;
constexpr int kEdit4FontPixels = 37;
constexpr int kLabel4Width = 62;
constexpr int kSubdivisionsMinimum = 1;
constexpr int kSubdivisionsMaximum = 10;
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
// The subclass of the number boxes: the input method closed, and for all
// but Edit5 the key filter.
constexpr UINT_PTR kNumberBoxSubclass = 1;

RECT Place(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// Edit1KeyPress. A typed character the rule refuses is dropped; control
// characters are the edit box's commands (Backspace, Ctrl+C, Ctrl+V...), not
// typed text, and reach it as in any edit box.
LRESULT CALLBACK NumberBoxProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR filtered) {
    switch (message) {
    case WM_CHAR: {
        const auto character = static_cast<char16_t>(wParam);
        const bool command = character < 0x20 || character == 0x7F;
        if (filtered && !command && !IsNumericFieldCharacter(character)) return 0;
        break;
    }
    case WM_SETFOCUS:
        // Input method closed: numbers are typed directly.
        if (HIMC context = ImmGetContext(edit)) {
            ImmSetOpenStatus(context, FALSE);
            ImmReleaseContext(edit, context);
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(edit, NumberBoxProc, kNumberBoxSubclass);
        break;
    default:
        break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

bool IsInputMessage(UINT message) {
    // The client area's keys and mouse. The title bar keeps working, so
    // that the window can be moved, minimised, or asked to close (which
    // waits for the run's end).
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST && message != WM_SYSKEYDOWN && message != WM_SYSKEYUP &&
            message != WM_SYSCHAR) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_IME_STARTCOMPOSITION ||
           message == WM_IME_COMPOSITION || message == WM_IME_CHAR;
}

char32_t UserDecimalSeparator() {
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, static_cast<int>(std::size(separator))) <=
            1 ||
        separator[0] == 0)
        return U'.';
    const std::u16string text(separator, separator + std::wcslen(separator));
    return DecodeUtf16(text, 0).code;
}

// A preset the dialog takes as one file name: Windows refuses these
// characters in a name, and a slash or backslash would make it a folder.
std::wstring OneFileName(const std::u16string& preset) {
    std::wstring name;
    for (char16_t c : preset) {
        if (c == 0) continue;
        const bool refused = c < 0x20 || std::wcschr(L"\\/:*?\"<>|", static_cast<wchar_t>(c)) != nullptr;
        name.push_back(refused ? L'_' : static_cast<wchar_t>(c));
    }
    return name;
}

std::optional<std::filesystem::path> RunSaveDialog(HWND owner, const std::wstring& preset) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<wchar_t> file(32768, L'\0');
        if (attempt == 0) std::copy_n(preset.begin(), std::min(preset.size(), file.size() - 1), file.begin());
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = L"DXFファイル(*.DXF)\0*.DXF\0";
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = file.data();
        dialog.nMaxFile = static_cast<DWORD>(file.size());
        dialog.lpstrDefExt = L"DXF";
        // Replacing an existing drawing is confirmed first.
        dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                       OFN_NOREADONLYRETURN;
        if (GetSaveFileNameW(&dialog)) return std::filesystem::path(std::wstring(file.data()));
        const DWORD error = CommDlgExtendedError();
        if (error == 0) return std::nullopt;  // cancelled
        // A preset the dialog will not take: offered empty instead.
        if (error == FNERR_INVALIDFILENAME && attempt == 0 && !preset.empty()) continue;
        throw UserError("保存のダイアログを開けません (CommDlgExtendedError " + std::to_string(error) + ")");
    }
    return std::nullopt;
}

std::optional<LOGFONTW> RunFontDialog(HWND owner, const LOGFONTW& initial) {
    LOGFONTW font = initial;
    CHOOSEFONTW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpLogFont = &font;
    // Faces with outlines only: the glyph font reads outlines, which bitmap
    // faces have none of; the vertical (@) faces lie on their side.
    dialog.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_SCREENFONTS | CF_SCALABLEONLY | CF_NOVERTFONTS;
    if (ChooseFontW(&dialog)) return font;
    const DWORD error = CommDlgExtendedError();
    if (error == 0) return std::nullopt;
    throw UserError("フォントのダイアログを開けません (CommDlgExtendedError " + std::to_string(error) + ")");
}

bool SameFont(const GlyphFontChoice& a, const GlyphFontChoice& b) {
    return a.face == b.face && a.bold == b.bold && a.italic == b.italic;
}

void DefaultMessage(HWND owner, const std::wstring& text) { MessageBoxW(owner, text.c_str(), L"Rimtext", MB_OK); }

void DefaultError(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), Wide(std::string(ApplicationTitle())).c_str(), MB_OK | MB_ICONERROR);
}

bool DefaultYesNo(HWND owner, const std::wstring& text) {
    return MessageBoxW(owner, text.c_str(), L"Rimtext", MB_YESNO) == IDYES;
}

void RegisterFormClass(WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(ProgramInstance(), kFormClass, &existing)) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ProgramInstance();
    windowClass.hIcon = LoadIconW(ProgramInstance(), MAKEINTRESOURCEW(kProgramIconResource));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kFormClass;
    RegisterClassExW(&windowClass);
}

}  // namespace

// ---- Creation ----------------------------------------------------------

TForm1::TForm1(FormServices services) : services_(std::move(services)), host_(services_.host, services_.connectHost) {
    if (services_.settingsPath.empty()) services_.settingsPath = DefaultSettingsPath();
    if (services_.executablePath.empty()) services_.executablePath = ExecutablePath();
    if (!services_.showMessage) services_.showMessage = DefaultMessage;
    if (!services_.showError) services_.showError = DefaultError;
    if (!services_.askYesNo) services_.askYesNo = DefaultYesNo;
    if (!services_.makeGlyphSource) {
        services_.makeGlyphSource = [](const GlyphFontChoice& font) -> std::unique_ptr<GlyphSource> {
            return OpenGlyphFont(font);
        };
    }
    if (!services_.chooseDxfFile) {
        services_.chooseDxfFile = [](TForm1& form, const std::wstring& preset) {
            return RunSaveDialog(form.Handle(), preset);
        };
    }
    if (!services_.chooseFont) {
        services_.chooseFont = [](TForm1& form, const LOGFONTW& initial) {
            return RunFontDialog(form.Handle(), initial);
        };
    }

    RegisterFormClass(&TForm1::WindowProc);
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Opens centred on the screen.
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    handle_ = CreateWindowExW(kFormExStyle, kFormClass, L"Rimtext", kFormStyle,
                              screen.left + (screen.right - screen.left - width) / 2,
                              screen.top + (screen.bottom - screen.top - height) / 2, width, height, nullptr, nullptr,
                              ProgramInstance(), this);
    if (handle_ == nullptr)
        throw UserError("ウィンドウを作れません (GetLastError " + std::to_string(GetLastError()) + ")");

    CreateControls();
    FormCreate();
}

TForm1::~TForm1() {
    if (handle_ != nullptr) DestroyWindow(handle_);
    for (HFONT font : {edit4FontHandle_, formFont_, controlFont_, checkBox2Font_})
        if (font != nullptr) DeleteObject(font);
    if (PopupMenu1 != nullptr) DestroyMenu(PopupMenu1);
}

void TForm1::Show(int showCommand) {
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
    SetFocus(Edit4);
}

HWND TForm1::Control(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, RECT place,
                     HWND parent, int id, HFONT font) {
    HWND control = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left,
                                   place.top, place.right - place.left, place.bottom - place.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ProgramInstance(), nullptr);
    if (control == nullptr)
        throw UserError("コントロールを作れません (GetLastError " + std::to_string(GetLastError()) + ")");
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Labels size themselves to their caption, as auto-sized labels do: the
// faces Wine and other systems stand in run a pixel or two wider.
void TForm1::FitWidth(HWND label, int width) const {
    const std::wstring text = TextOf(label);
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    const RECT place = PlaceInParent(label);
    SetWindowPos(label, nullptr, 0, 0, std::max<int>(width, extent.cx + 1), place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TForm1::Caption(HWND parent, const std::wstring& text, RECT place) {
    // SS_NOTIFY: the label takes the mouse, so that its hint shows.
    HWND label = Control(L"STATIC", text, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0, place, parent, 0, controlFont_);
    FitWidth(label, place.right - place.left);
    return label;
}

HWND TForm1::NumberBox(HWND parent, const std::wstring& text, RECT place, int id, bool filtered) {
    HWND edit = Control(L"EDIT", text, WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, place, parent, id,
                        controlFont_);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    SetWindowSubclass(edit, NumberBoxProc, kNumberBoxSubclass, filtered ? 1 : 0);
    return edit;
}

namespace {

// The tooltip's tool of a control. A disabled control receives no mouse
// input: its parent shows the hint over the control's place.
TOOLINFOW ToolOf(HWND control) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = GetParent(control);
    if (IsWindowEnabled(control)) {
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
    } else {
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID(control));
        tool.rect = PlaceInParent(control);
    }
    return tool;
}

}  // namespace

void TForm1::AddHint(HWND control, const std::wstring& hint) {
    TOOLINFOW tool = ToolOf(control);
    tool.lpszText = const_cast<wchar_t*>(hint.c_str());  // the tooltip keeps a copy
    SendMessageW(Tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::CreateControls() {
    // The form's font; every control has its own.
    formFont_ = CreatePixelFont(kMincho, 96, SHIFTJIS_CHARSET);
    controlFont_ = CreatePixelFont(kGothic, 12, SHIFTJIS_CHARSET);
    checkBox2Font_ = CreatePixelFont(kGothic, 13, SHIFTJIS_CHARSET);
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);
    edit4Font_.lfHeight = -kEdit4FontPixels;
    edit4Font_.lfWeight = FW_NORMAL;
    edit4Font_.lfCharSet = DEFAULT_CHARSET;
    edit4Font_.lfPitchAndFamily = FIXED_PITCH;
    wcsncpy(edit4Font_.lfFaceName, kMincho, LF_FACESIZE - 1);
    edit4FontHandle_ = CreateFontIndirectW(&edit4Font_);

    Tooltips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr, ProgramInstance(), nullptr);

    // Created in the tab order: Tab and the dialog keys follow the order of
    // the windows, each panel's controls where the panel stands.
    Edit4 = Control(L"EDIT", L"IJCAD", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, Place(4, 146, 229, 45),
                    handle_, kEdit4, edit4FontHandle_);
    // The box takes no more than the lettering's line: what it holds is what
    // is lettered.
    SendMessageW(Edit4, EM_SETLIMITTEXT, kTextBoxCodeUnits, 0);
    CheckBox1 = Control(L"BUTTON", L"DXFOUT", WS_TABSTOP | BS_AUTOCHECKBOX, 0, Place(6, 106, 67, 17), handle_,
                        kCheckBox1, controlFont_);
    Button2 = Control(L"BUTTON", Wide(std::string(kCreateCaption)), WS_TABSTOP | BS_PUSHBUTTON, 0,
                      Place(79, 104, 49, 20), handle_, kButton2, controlFont_);
    Button3 = Control(L"BUTTON", L"変換", WS_TABSTOP | BS_PUSHBUTTON, 0, Place(130, 103, 49, 21), handle_, kButton3,
                      controlFont_);
    Button1 = Control(L"BUTTON", L"ﾌｫﾝﾄ", WS_TABSTOP | BS_PUSHBUTTON, 0, Place(180, 104, 49, 21), handle_, kButton1,
                      controlFont_);

    Panel1 = CreatePanel(handle_, Place(2, 2, 113, 97), 0);
    Label6 = Caption(Panel1, L"文字高さ", Place(11, 10, 45, 12));
    Label5 = Caption(Panel1, L"横幅係数", Place(11, 32, 48, 12));
    Label7 = Caption(Panel1, L"傾斜角度", Place(11, 54, 48, 12));
    Label1 = Caption(Panel1, L"曲線分割数", Place(6, 76, 60, 12));
    Edit1 = NumberBox(Panel1, L"200.0", Place(68, 6, 39, 20), kEdit1, true);
    Edit2 = NumberBox(Panel1, L"1.0", Place(68, 28, 39, 20), kEdit2, true);
    Edit3 = NumberBox(Panel1, L"0.0", Place(68, 50, 39, 20), kEdit3, true);
    Edit5 = NumberBox(Panel1, L"5", Place(68, 72, 25, 20), kEdit5, false);
    UpDown1 = Control(UPDOWN_CLASSW, L"", UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, Place(93, 72, 15, 20),
                      Panel1, kUpDown1, nullptr);
    SendMessageW(UpDown1, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Edit5), 0);
    // Binding the buddy may widen the control to the system's arrow width;
    // it keeps the form's place.
    SetWindowPos(UpDown1, nullptr, 93, 72, 15, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(UpDown1, UDM_SETRANGE32, kSubdivisionsMinimum, kSubdivisionsMaximum);
    SetUpDownPosition(5);

    ProgressBar1 = Control(PROGRESS_CLASSW, L"", 0, 0, Place(4, 194, 229, 9), handle_, kProgressBar1, nullptr);
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
    SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);

    // Right of the client area: out of the mouse's reach, on the Tab key's.
    Button4 = Control(L"BUTTON", Wide(std::string(kCreateCaption)), WS_TABSTOP | BS_PUSHBUTTON, 0,
                      Place(242, 106, 45, 21), handle_, kButton4, controlFont_);

    Panel2 = CreatePanel(handle_, Place(118, 2, 111, 97), 0);
    CheckBox2 = Control(L"BUTTON", L"ﾊｯﾁﾝｸﾞする", WS_TABSTOP | BS_AUTOCHECKBOX, 0, Place(8, 26, 89, 17), Panel2,
                        kCheckBox2, checkBox2Font_);
    CheckBox3 = Control(L"BUTTON", L"輪郭線不要", WS_TABSTOP | BS_AUTOCHECKBOX, 0, Place(8, 6, 97, 17), Panel2,
                        kCheckBox3, controlFont_);
    Label2 = Caption(Panel2, L"ﾋﾟｯﾁ", Place(34, 52, 22, 12));
    Edit6 = NumberBox(Panel2, L"2.0", Place(66, 48, 39, 20), kEdit6, true);
    Label3 = Caption(Panel2, L"角度", Place(34, 74, 24, 12));
    Edit7 = NumberBox(Panel2, L"0", Place(66, 70, 39, 20), kEdit7, true);
    EnableWindow(Edit7, FALSE);  // only carried to and from the settings file

    Label4 = Caption(handle_, kFontNamePrefix, Place(4, 130, kLabel4Width, 12));

    AddHint(CheckBox1, L"R12形式のDXFﾌｧｲﾙを作成");
    AddHint(Button2, L"DXFﾌｧｲﾙまたは IJCAD上に袋文字を作成");
    AddHint(Button3, L"IJCAD上のTEXTを袋文字に変換");
    AddHint(Button1, L"TrueTypeﾌｫﾝﾄを変更");
    AddHint(Label4, L"TrueTypeﾌｫﾝﾄの名前");
    AddHint(Label6, L"文字の高さ");
    AddHint(Label5, L"文字の横幅係数");
    AddHint(Label7, L"文字の傾斜角度");
    AddHint(Label1, L"曲線->直線変換の分割数");
    AddHint(Edit1, L"\"A\"を基準、ﾏｲﾅｽで上下逆");
    AddHint(Edit2, L"ﾏｲﾅｽで左右逆");
    AddHint(Edit3, L"角度°");
    AddHint(CheckBox2, L"ﾊｯﾁﾝｸﾞする");
    AddHint(CheckBox3, L"輪郭線を描かない");
    AddHint(Edit6, L"ﾊｯﾁﾝｸﾞ線の間隔");
    AddHint(Edit7, L"ﾊｯﾁﾝｸﾞ線の角度");

    PopupMenu1 = CreatePopupMenu();
    AppendMenuW(PopupMenu1, MF_STRING, kAbout1, L"バージョン情報");
    AppendMenuW(PopupMenu1, MF_SEPARATOR, 0, nullptr);
}

// ---- Messages ------------------------------------------------------------

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<TForm1*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // No error may cross the system's frames: each handler shows its own.
    try {
        return form->OnMessage(message, wParam, lParam);
    } catch (...) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // A button's click or the menu's item (both notify with 0).
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (id) {
            case kButton1:
                Guarded([this] { Button1Click(); });
                return 0;
            case kButton2:
                Guarded([this] { Button2Click(); });
                return 0;
            case kButton3:
                Guarded([this] { Button3Click(); });
                return 0;
            case kButton4:
                Guarded([this] { Button4Click(); });
                return 0;
            case kCheckBox1:
            case kCheckBox2:
            case kCheckBox3:
                // An automatic check box has changed its state by the click.
                Guarded([this, lParam] { RunClickHandler(reinterpret_cast<HWND>(lParam)); });
                return 0;
            case kAbout1:
                Guarded([this] { About1Click(); });
                return 0;
            default:
                break;
            }
        }
        return 0;  // Enter and Escape in a box (IDOK, IDCANCEL) do nothing
    }
    case WM_CONTEXTMENU: {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (at.x == -1 && at.y == -1) {  // from the keyboard: at the window's corner
            at = {0, 0};
            ClientToScreen(handle_, &at);
        }
        TrackPopupMenu(PopupMenu1, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, handle_, nullptr);
        return 0;
    }
    case WM_ACTIVATE:
        // The focus comes back to the control that had it, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(handle_, focus)) focused_ = focus;
        } else if (focused_ != nullptr && IsWindow(focused_)) {
            SetFocus(focused_);
        }
        return 0;
    case WM_CLOSE:
        // A close asked for during a run waits for its end; one during a
        // dialog of a handler, for the handler's end.
        if (!turns_.MayClose()) return 0;
        if (handlerDepth_ > 0) {
            closeAfterHandler_ = true;
            return 0;
        }
        DestroyWindow(handle_);
        return 0;
    case WM_DESTROY:
        FormDestroy();
        if (services_.endsApplication) PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        const LRESULT result = DefWindowProcW(handle_, message, wParam, lParam);
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        handle_ = nullptr;
        return result;
    }
    default:
        return DefWindowProcW(handle_, message, wParam, lParam);
    }
}

void TForm1::Guarded(const std::function<void()>& body) {
    ++handlerDepth_;
    try {
        body();
    } catch (...) {
        const std::string message = HandlerErrorMessage(std::current_exception(), state_.Mode);
        try {
            services_.showError(handle_, Wide(message));
        } catch (...) {
        }
    }
    --handlerDepth_;
    if (handlerDepth_ == 0 && closeAfterHandler_ && handle_ != nullptr) {
        closeAfterHandler_ = false;
        PostMessageW(handle_, WM_CLOSE, 0, 0);
    }
}

bool TForm1::IsInputForForm(const MSG& message) const {
    return IsInputMessage(message.message) && message.hwnd != nullptr &&
           (message.hwnd == handle_ || IsChild(handle_, message.hwnd));
}

void TForm1::PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the message loop that ends the program.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (turns_.Busy() && IsInputForForm(message)) continue;
        if (handle_ != nullptr && IsDialogMessageW(handle_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// ---- Controls ------------------------------------------------------------

std::wstring TForm1::TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

void TForm1::SetEdit4Text(const std::wstring& text) {
    // What a setting or a conversion puts there is cut where the box ends,
    // as what is typed or pasted is.
    const std::wstring kept = text.substr(0, kTextBoxCodeUnits);
    SetWindowTextW(Edit4, kept.c_str());
}

bool TForm1::Checked(HWND box) const { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TForm1::SetChecked(HWND box, bool ticked) {
    if (Checked(box) == ticked) return;  // no change, no handler
    SendMessageW(box, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
    RunClickHandler(box);
}

void TForm1::RunClickHandler(HWND box) {
    if (box == CheckBox1) CheckBox1Click();
    if (box == CheckBox2) CheckBox2Click();
    if (box == CheckBox3) CheckBox3Click();
}

int TForm1::UpDownPosition() const {
    // A number typed into Edit5 is where the next step starts.
    std::wstring text = TextOf(Edit5);
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    const std::string digits = Utf8Of(text.substr(start));
    const char* first = digits.data() + (!digits.empty() && digits[0] == '+' ? 1 : 0);
    int typed = 0;
    const auto [end, error] = std::from_chars(first, digits.data() + digits.size(), typed);
    if (!digits.empty() && error == std::errc{} && end == digits.data() + digits.size())
        return std::clamp(typed, kSubdivisionsMinimum, kSubdivisionsMaximum);
    BOOL failed = FALSE;
    const int position = static_cast<int>(SendMessageW(UpDown1, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
    return std::clamp(position, kSubdivisionsMinimum, kSubdivisionsMaximum);
}

void TForm1::SetUpDownPosition(int position) {
    const int clamped = std::clamp(position, kSubdivisionsMinimum, kSubdivisionsMaximum);
    SendMessageW(UpDown1, UDM_SETPOS32, 0, clamped);
    SetWindowTextW(Edit5, std::to_wstring(clamped).c_str());
}

std::wstring TForm1::HintOf(HWND control) const {
    TOOLINFOW tool = ToolOf(control);
    if (!SendMessageW(Tooltips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return {};
    wchar_t text[256] = {};
    tool.lpszText = text;
    SendMessageW(Tooltips, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
    return text;
}

void TForm1::ApplyEdit4Font() {
    HFONT font = CreateFontIndirectW(&edit4Font_);
    SendMessageW(Edit4, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (edit4FontHandle_ != nullptr) DeleteObject(edit4FontHandle_);
    edit4FontHandle_ = font;
}

void TForm1::SetFace(const std::wstring& face) {
    std::fill(std::begin(edit4Font_.lfFaceName), std::end(edit4Font_.lfFaceName), L'\0');
    wcsncpy(edit4Font_.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    ApplyEdit4Font();
}

void TForm1::SetEdit4Style(bool bold, bool italic) {
    edit4Font_.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    edit4Font_.lfItalic = italic ? TRUE : FALSE;
    ApplyEdit4Font();
}

void TForm1::ShowFontLabel(const std::wstring& text) {
    SetWindowTextW(Label4, text.c_str());
    FitWidth(Label4, kLabel4Width);
    InvalidateRect(handle_, nullptr, TRUE);
}

void TForm1::ShowFaceName() { ShowFontLabel(kFontNamePrefix + std::wstring(edit4Font_.lfFaceName)); }

char32_t TForm1::DecimalSeparator() const {
    return services_.decimalSeparator ? services_.decimalSeparator() : UserDecimalSeparator();
}

// ---- Handlers ------------------------------------------------------------

void TForm1::FormCreate() {
    state_.Mode = OutputMode::Cad;
    // The glyph font: 200 units high, default character set and pitch, no
    // face of its own yet; then the face and style of Edit4's font.
    canvasFont_ = GlyphFontChoice{};
    canvasFont_.face = Utf8Of(edit4Font_.lfFaceName);
    canvasFont_.bold = edit4Font_.lfWeight >= FW_BOLD;
    canvasFont_.italic = edit4Font_.lfItalic != 0;
    Guarded([this] {
        // Each check box's change runs its handler: the couplings and the
        // mode switch take effect as if the user had clicked.
        class FormTarget final : public RimkitSettingsTarget {
        public:
            explicit FormTarget(TForm1& form) : form_(form) {}
            void SetHeightText(const std::string& text) override { SetWindowTextW(form_.Edit1, Wide(text).c_str()); }
            void SetWidthFactorText(const std::string& text) override {
                SetWindowTextW(form_.Edit2, Wide(text).c_str());
            }
            void SetObliqueText(const std::string& text) override { SetWindowTextW(form_.Edit3, Wide(text).c_str()); }
            void SetSubdivisions(std::int32_t position) override { form_.SetUpDownPosition(position); }
            void SetPitchText(const std::string& text) override { SetWindowTextW(form_.Edit6, Wide(text).c_str()); }
            void SetHatchAngleText(const std::string& text) override {
                SetWindowTextW(form_.Edit7, Wide(text).c_str());
            }
            void SetNoOutline(bool ticked) override { form_.SetChecked(form_.CheckBox3, ticked); }
            void SetHatch(bool ticked) override { form_.SetChecked(form_.CheckBox2, ticked); }
            void SetDxfOut(bool ticked) override { form_.SetChecked(form_.CheckBox1, ticked); }
            void SetText(const std::string& text) override { form_.SetEdit4Text(Wide(text)); }
            void SetFace(const std::string& face) override { form_.SetFace(Wide(face)); }

        private:
            TForm1& form_;
        };
        SettingsFile file(services_.settingsPath);
        file.Load();
        FormTarget target(*this);
        ApplyRimkitSettings(ReadRimkitSettings(file), target);
        host_.SetProgId(ReadHostProgId(file, kHostProgId));
        canvasFont_.face = Utf8Of(edit4Font_.lfFaceName);
        ShowFaceName();
    });
}

RimkitSettings TForm1::CollectSettings() const {
    RimkitSettings s;
    s.TextH = Utf8Of(TextOf(Edit1));
    s.TextW = Utf8Of(TextOf(Edit2));
    s.TextO = Utf8Of(TextOf(Edit3));
    s.TextB = UpDownPosition();
    s.HatchP = Utf8Of(TextOf(Edit6));
    s.HatchR = Utf8Of(TextOf(Edit7));
    s.NoOutLine = Checked(CheckBox3);
    s.Haatch = Checked(CheckBox2);
    s.DxfOut = Checked(CheckBox1);
    s.Text = Utf8Of(TextOf(Edit4));
    s.Font = Utf8Of(edit4Font_.lfFaceName);
    return s;
}

void TForm1::FormDestroy() {
    try {
        SettingsFile file(services_.settingsPath);
        file.Load();  // what else the file holds is written back unchanged
        WriteRimkitSettings(file, CollectSettings());
        WriteHostProgId(file, host_.ProgId());
        file.Save();
    } catch (...) {
        // The window is going away: the box stands on its own.
        services_.showError(nullptr, Wide(HandlerErrorMessage(std::current_exception(), state_.Mode)));
    }
}

void TForm1::Button1Click() {
    const std::optional<LOGFONTW> chosen = services_.chooseFont(*this, edit4Font_);
    if (!chosen) return;
    TakeOverFont(*chosen);
}

void TForm1::TakeOverFont(const LOGFONTW& chosen) {
    // Face and style are taken over; Edit4 keeps its size and the glyph
    // font its height of 200.
    const std::wstring face(chosen.lfFaceName, wcsnlen(chosen.lfFaceName, LF_FACESIZE));
    const bool bold = chosen.lfWeight >= FW_BOLD;
    const bool italic = chosen.lfItalic != 0;
    canvasFont_.face = Utf8Of(face);
    canvasFont_.bold = bold;
    canvasFont_.italic = italic;
    edit4Font_.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    edit4Font_.lfItalic = italic ? TRUE : FALSE;
    edit4Font_.lfUnderline = chosen.lfUnderline ? TRUE : FALSE;
    edit4Font_.lfStrikeOut = chosen.lfStrikeOut ? TRUE : FALSE;
    edit4Font_.lfHeight = -kEdit4FontPixels;
    SetFace(face);
    ShowFaceName();
}

void TForm1::Button2Click() {
    const CreateResult result = RunCreate(Command::Create);
    if (const std::optional<std::string> message = CreateEndMessage(result)) ShowMessage(*message);
}

// The window's side of the TEXT conversion: its boxes, the glyph font and
// Edit4's font, the label, the question and the window state.
class TForm1::ConversionSide final : public ConversionWindow {
public:
    explicit ConversionSide(TForm1& form) : form_(form) {}
    void SetHeightText(const std::string& text) override { SetWindowTextW(form_.Edit1, Wide(text).c_str()); }
    void SetWidthFactorText(const std::string& text) override { SetWindowTextW(form_.Edit2, Wide(text).c_str()); }
    void SetObliqueText(const std::string& text) override { SetWindowTextW(form_.Edit3, Wide(text).c_str()); }
    void SetText(const std::u16string& text) override { form_.SetEdit4Text(Wide(text)); }
    void SetFontLabel(const std::u16string& text) override { form_.ShowFontLabel(Wide(text)); }
    void SetFontStyle(bool bold, bool italic) override {
        form_.SetEdit4Style(bold, italic);
        form_.canvasFont_.bold = bold;
        form_.canvasFont_.italic = italic;
    }
    void SetFontFace(const std::u16string& face) override {
        form_.SetFace(Wide(face));
        form_.canvasFont_.face = Utf16ToUtf8(face);
    }
    bool AskYesNo(const std::string& message) override {
        return form_.services_.askYesNo(form_.handle_, Wide(message));
    }
    void MinimizeMainWindow() override { form_.MinimizeMainWindow(); }
    void RestoreMainWindow() override { form_.RestoreMainWindow(); }
    void BringWindowToForeground(std::int32_t handle) override { form_.BringWindowToForeground(handle); }
    std::optional<PlacementFont> FontForPlacement() override {
        return WindowPlacementFont(
            Utf8Of(TextOf(form_.Edit5)), [this]() -> GlyphSource& { return form_.GlyphSourceForRun(); },
            form_.canvasFont_.face);
    }
    const CodePage* SystemCodePage() override { return &ShiftJis(); }
    void RunCreateCommand() override { form_.Button2Click(); }

private:
    TForm1& form_;
};

void TForm1::Button3Click() {
    ConversionSide side(*this);
    const ConversionOutcome outcome = RunTextConversion(state_, host_.Host(), side, DecimalSeparator());
    const std::string message = WindowConversionMessage(outcome);
    if (!message.empty()) ShowMessage(message);
}

// The hidden variant says nothing after its run, whichever way it ends.
void TForm1::Button4Click() { RunCreate(Command::HiddenCreate); }

void TForm1::CheckBox1Click() {
    state_.Mode = ModeOfDxfBox(Checked(CheckBox1));
    SetWindowTextW(Button2, Wide(std::string(CreateButtonCaption(state_.Mode))).c_str());
}

void TForm1::CheckBox2Click() {
    if (const std::optional<bool> noOutline = NoOutlineBoxAfterHatchClick(Checked(CheckBox2)))
        SetChecked(CheckBox3, *noOutline);
}

void TForm1::CheckBox3Click() {
    if (const std::optional<bool> hatch = HatchBoxAfterNoOutlineClick(Checked(CheckBox3)))
        SetChecked(CheckBox2, *hatch);
}

void TForm1::About1Click() { AboutBox.ShowModal(handle_); }

// ---- The Create command ------------------------------------------------

CreateFields TForm1::Fields() const {
    CreateFields fields;
    fields.height = Utf8Of(TextOf(Edit1));
    fields.widthFactor = Utf8Of(TextOf(Edit2));
    fields.oblique = Utf8Of(TextOf(Edit3));
    fields.subdivisions = Utf8Of(TextOf(Edit5));
    fields.text = Utf16Of(TextOf(Edit4));
    fields.pitch = Utf8Of(TextOf(Edit6));
    fields.hatch = Checked(CheckBox2);
    fields.noOutline = Checked(CheckBox3);
    return fields;
}

GlyphSource& TForm1::GlyphSourceForRun() {
    if (!glyphSource_ || !glyphSourceFont_ || !SameFont(*glyphSourceFont_, canvasFont_)) {
        glyphSource_.reset();
        glyphSourceFont_.reset();
        glyphSource_ = services_.makeGlyphSource(canvasFont_);
        glyphSourceFont_ = canvasFont_;
    }
    return *glyphSource_;
}

// Marks the window busy for one command: the user's input to it is dropped
// while the progress bar repaints, and a close asked for meanwhile waits
// for the end.
class TForm1::RunScope {
public:
    explicit RunScope(TForm1& form) : form_(form) { form_.turns_.Begin(); }
    ~RunScope() {
        if (form_.turns_.End() && form_.handle_ != nullptr) PostMessageW(form_.handle_, WM_CLOSE, 0, 0);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    TForm1& form_;
};

CreateResult TForm1::RunCreate(Command command) {
    if (turns_.Busy()) return CreateResult{};
    const CreateFields fields = Fields();
    const NumberFormat format{DecimalSeparator()};
    GlyphSource& glyphs = GlyphSourceForRun();
    CreateEnvironment environment(glyphs, host_.Host(), *this);
    environment.executablePath = services_.executablePath;
    if (!state_.DxfMode())
        environment.cadModeFile = ProgramFilePath(services_.executablePath, ".dxf", UserFolder::Runtime);
    environment.faceName = canvasFont_.face;
    environment.openOutput = OpenOutputFile;
    environment.codePage = &ShiftJis();
    environment.lockCadFile = TakeExclusiveFileLock;
    environment.icadProbe = services_.icadProbe;
    RunScope run(*this);
    if (command == Command::Create) return RunCreateCommand(state_, fields, format, environment);
    return RunHiddenCreateCommand(state_, fields, format, environment);
}

std::optional<std::filesystem::path> TForm1::ChooseDxfFile(const std::u16string& presetName) {
    return services_.chooseDxfFile(*this, OneFileName(presetName));
}

void TForm1::ShowMessage(const std::string& message) { services_.showMessage(handle_, Wide(message)); }

void TForm1::SetProgress(int position) {
    if (SendMessageW(ProgressBar1, PBM_GETPOS, 0, 0) != position)
        SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    // Lets the bar repaint during a long run; the user's input stays out.
    UpdateWindow(ProgressBar1);
    PumpMessages();
}

void TForm1::MinimizeMainWindow() {
    ShowWindow(handle_, SW_MINIMIZE);
    PumpMessages();
}

void TForm1::RestoreMainWindow() {
    ShowWindow(handle_, SW_RESTORE);
    SetForegroundWindow(handle_);
    PumpMessages();
}

void TForm1::BringWindowToForeground(std::int32_t windowHandle) {
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(windowHandle));
    if (IsWindow(window)) SetForegroundWindow(window);
}

void TForm1::Sleep(int milliseconds) {
    // Waits without freezing the window's painting.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        PumpMessages();
    }
}

}  // namespace rimtext
