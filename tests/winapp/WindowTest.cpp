// The Win32 window in the test's own process: its controls, handlers and
// runs, with the dialogs answered here (as the Qt window's tests do), and
// the real dialogs driven from a timer inside their modal loops.

#include <gtest/gtest.h>

#include "winapp/Win32.h"
// The dialogs' control ids (edt1, cmb1, cmb13).
#include <dlgs.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "create/CadMode.h"
#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"
#include "tests/support/TestSupport.h"
#include "tests/winapp/WindowProbe.h"
#include "winapp/Controls.h"
#include "winapp/MainWindow.h"
#include "winapp/ProgramPicture.h"

namespace rimtext {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// ---- Helpers -----------------------------------------------------------

bool WindowsCanBeMade() {
    static const bool can = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        if (probe == nullptr) return false;
        DestroyWindow(probe);
        return true;
    }();
    return can;
}

// The visible dialog of this thread, if one is shown.
HWND ShownDialog() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[64];
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
                *reinterpret_cast<HWND*>(out) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs `step` on the dialog of this thread once one shows, from a timer,
// that is inside the dialog's own modal loop; the dialog is cancelled after
// the step where the step has not ended it (a failed expectation), so that
// the test never waits for a dialog nobody answers.
struct DialogStep {
    std::function<void(HWND)> step;
    int triesLeft = 0;
};

DialogStep& PendingStep() {
    static DialogStep pending;
    return pending;
}

void CALLBACK TryPendingStep(HWND, UINT, UINT_PTR timer, DWORD) {
    DialogStep& pending = PendingStep();
    HWND dialog = ShownDialog();
    if (dialog == nullptr && --pending.triesLeft > 0) return;  // the timer goes on
    KillTimer(nullptr, timer);
    std::function<void(HWND)> step = std::move(pending.step);
    pending.step = nullptr;
    if (dialog == nullptr) {
        ADD_FAILURE() << "no dialog showed";
        return;
    }
    step(dialog);
    if (IsWindow(dialog) && IsWindowVisible(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

void WhenDialogShows(std::function<void(HWND)> step) {
    PendingStep() = DialogStep{std::move(step), 600};  // half a minute
    SetTimer(nullptr, 0, 50, TryPendingStep);
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

RECT Rect(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

LOGFONTW FontOf(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

SIZE TextExtent(HWND control) {
    const std::wstring text = TForm1::TextOf(control);
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent;
}

void Type(HWND edit, const std::wstring& characters) {
    for (wchar_t c : characters) SendMessageW(edit, WM_CHAR, c, 1);
}

void Key(HWND window, UINT key) {
    SendMessageW(window, WM_KEYDOWN, key, 1);
    SendMessageW(window, WM_KEYUP, key, 0xC0000001);
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// A window on a settings file of its own, beside an executable path of its
// own, with the dialogs answered here.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!WindowsCanBeMade())
            GTEST_SKIP() << "Wine cannot make windows here (no display): run under xvfb-run, as "
                            "tools/build-windows.sh does";
    }

    std::filesystem::path SettingsPath() const { return dir_.Path() / "rimtext.ini"; }

    std::unique_ptr<TForm1> Open(std::filesystem::path settingsPath = {}) {
        FormServices services;
        services.settingsPath = settingsPath.empty() ? SettingsPath() : settingsPath;
        services.executablePath = dir_.Path() / "rimtext.exe";
        services.chooseDxfFile = [this](TForm1&, const std::wstring& preset) {
            presets.push_back(preset);
            return dxfAnswer;
        };
        services.chooseFont = [this](TForm1&, const LOGFONTW& initial) {
            fontsOffered.push_back(initial);
            return fontAnswer;
        };
        services.showMessage = [this](HWND, const std::wstring& text) { messages.push_back(text); };
        services.showError = [this](HWND, const std::wstring& text) { errors.push_back(text); };
        if (decimalSeparator) services.decimalSeparator = [this] { return *decimalSeparator; };
        return std::make_unique<TForm1>(std::move(services));
    }

    std::string FirstError() const { return errors.empty() ? std::string() : Utf8Of(errors[0]); }

    TempDir dir_;
    std::optional<std::filesystem::path> dxfAnswer;
    std::optional<LOGFONTW> fontAnswer;
    std::optional<char32_t> decimalSeparator;
    std::vector<std::wstring> presets;
    std::vector<LOGFONTW> fontsOffered;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> errors;
};

// ---- The form as laid out ------------------------------------------------

struct ControlCase {
    const char* name;
    HWND TForm1::*control;
    const char* parent;  // "Form1", "Panel1" or "Panel2"
    const wchar_t* windowClass;
    RECT place;
    const wchar_t* caption;  // null: not checked
    const wchar_t* hint;
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ControlTableTest : public WindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTableTest, StandsWhereTheFormPutsIt) {
    const ControlCase& c = GetParam();
    auto form = Open();
    HWND control = (*form).*c.control;
    ASSERT_NE(control, nullptr);
    const std::string parent = c.parent;
    EXPECT_EQ(GetParent(control), parent == "Form1"    ? form->Handle()
                                  : parent == "Panel1" ? form->Panel1
                                                       : form->Panel2);
    EXPECT_EQ(test::ClassName(control), c.windowClass);
    const RECT place = PlaceInParent(control);
    const bool label = test::ClassName(control) == L"Static";
    if (!label) {
        EXPECT_EQ(place.left, c.place.left);
        EXPECT_EQ(place.top, c.place.top);
        EXPECT_EQ(place.right, c.place.right);
        EXPECT_EQ(place.bottom, c.place.bottom);
    } else {
        // Labels grow with their caption.
        EXPECT_EQ(place.left, c.place.left);
        EXPECT_EQ(place.top, c.place.top);
        EXPECT_EQ(place.bottom - place.top, c.place.bottom - c.place.top);
        EXPECT_GE(place.right, c.place.right);
        if (std::string(c.name) != "Label4") {
            EXPECT_LE(place.right, c.place.right + 4);
        }
    }
    if (c.caption) {
        EXPECT_EQ(TForm1::TextOf(control), c.caption);
    }
    EXPECT_EQ(form->HintOf(control), c.hint);
}

// Captions of the boxes are those after a first start (defaults of the
// settings file).
INSTANTIATE_TEST_SUITE_P(
    Form, ControlTableTest,
    ::testing::Values(
        ControlCase{"Edit4", &TForm1::Edit4, "Form1", L"Edit", Rect(4, 146, 229, 45), L"AutoCAD", L""},
        ControlCase{"CheckBox1", &TForm1::CheckBox1, "Form1", L"Button", Rect(6, 106, 67, 17), L"DXFOUT",
                    L"R12形式のDXFﾌｧｲﾙを作成"},
        ControlCase{"Button2", &TForm1::Button2, "Form1", L"Button", Rect(79, 104, 49, 20), L"作成",
                    L"DXFﾌｧｲﾙまたは IJCAD上に袋文字を作成"},
        ControlCase{"Button3", &TForm1::Button3, "Form1", L"Button", Rect(130, 103, 49, 21), L"変換",
                    L"IJCAD上のTEXTを袋文字に変換"},
        ControlCase{"Button1", &TForm1::Button1, "Form1", L"Button", Rect(180, 104, 49, 21), L"ﾌｫﾝﾄ",
                    L"TrueTypeﾌｫﾝﾄを変更"},
        ControlCase{"Panel1", &TForm1::Panel1, "Form1", L"TPanel", Rect(2, 2, 113, 97), nullptr, L""},
        ControlCase{"ProgressBar1", &TForm1::ProgressBar1, "Form1", L"msctls_progress32", Rect(4, 194, 229, 9), nullptr,
                    L""},
        ControlCase{"Button4", &TForm1::Button4, "Form1", L"Button", Rect(242, 106, 45, 21), L"作成", L""},
        ControlCase{"Panel2", &TForm1::Panel2, "Form1", L"TPanel", Rect(118, 2, 111, 97), nullptr, L""},
        ControlCase{"Label4", &TForm1::Label4, "Form1", L"Static", Rect(4, 130, 62, 12), L"FontName : ＭＳ Ｐ明朝",
                    L"TrueTypeﾌｫﾝﾄの名前"},
        ControlCase{"Label6", &TForm1::Label6, "Panel1", L"Static", Rect(11, 10, 45, 12), L"文字高さ", L"文字の高さ"},
        ControlCase{"Label5", &TForm1::Label5, "Panel1", L"Static", Rect(11, 32, 48, 12), L"横幅係数",
                    L"文字の横幅係数"},
        ControlCase{"Label7", &TForm1::Label7, "Panel1", L"Static", Rect(11, 54, 48, 12), L"傾斜角度",
                    L"文字の傾斜角度"},
        ControlCase{"Label1", &TForm1::Label1, "Panel1", L"Static", Rect(6, 76, 60, 12), L"曲線分割数",
                    L"曲線->直線変換の分割数"},
        ControlCase{"Edit1", &TForm1::Edit1, "Panel1", L"Edit", Rect(68, 6, 39, 20), L"200.0",
                    L"\"A\"を基準、ﾏｲﾅｽで上下逆"},
        ControlCase{"Edit2", &TForm1::Edit2, "Panel1", L"Edit", Rect(68, 28, 39, 20), L"1.0", L"ﾏｲﾅｽで左右逆"},
        ControlCase{"Edit3", &TForm1::Edit3, "Panel1", L"Edit", Rect(68, 50, 39, 20), L"0.0", L"角度°"},
        ControlCase{"Edit5", &TForm1::Edit5, "Panel1", L"Edit", Rect(68, 72, 25, 20), L"5", L""},
        ControlCase{"UpDown1", &TForm1::UpDown1, "Panel1", L"msctls_updown32", Rect(93, 72, 15, 20), nullptr, L""},
        ControlCase{"CheckBox2", &TForm1::CheckBox2, "Panel2", L"Button", Rect(8, 26, 89, 17), L"ﾊｯﾁﾝｸﾞする",
                    L"ﾊｯﾁﾝｸﾞする"},
        ControlCase{"CheckBox3", &TForm1::CheckBox3, "Panel2", L"Button", Rect(8, 6, 97, 17), L"輪郭線不要",
                    L"輪郭線を描かない"},
        ControlCase{"Label2", &TForm1::Label2, "Panel2", L"Static", Rect(34, 52, 22, 12), L"ﾋﾟｯﾁ", L""},
        ControlCase{"Edit6", &TForm1::Edit6, "Panel2", L"Edit", Rect(66, 48, 39, 20), L"2.0", L"ﾊｯﾁﾝｸﾞ線の間隔"},
        ControlCase{"Label3", &TForm1::Label3, "Panel2", L"Static", Rect(34, 74, 24, 12), L"角度", L""},
        ControlCase{"Edit7", &TForm1::Edit7, "Panel2", L"Edit", Rect(66, 70, 39, 20), L"0.0", L"ﾊｯﾁﾝｸﾞ線の角度"}),
    [](const ::testing::TestParamInfo<ControlCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, WindowIsSmallFixedAndOnTop) {
    auto form = Open();
    EXPECT_EQ(test::ClassName(form->Handle()), L"TForm1");
    EXPECT_EQ(TForm1::TextOf(form->Handle()), L"Rimtext");
    RECT client;
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(client.right, 236);
    EXPECT_EQ(client.bottom, 206);
    const LONG_PTR style = GetWindowLongPtrW(form->Handle(), GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(form->Handle(), GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);  // fixed single border
    EXPECT_FALSE(IsWindowEnabled(form->Edit7));
    EXPECT_EQ(FontOf(form->Edit4).lfHeight, -37);
    EXPECT_EQ(FontOf(form->Edit4).lfPitchAndFamily & 3, FIXED_PITCH);
    EXPECT_EQ(FontOf(form->Edit1).lfHeight, -12);
    EXPECT_EQ(FontOf(form->Edit1).lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(std::wstring(FontOf(form->Edit1).lfFaceName), L"ＭＳ Ｐゴシック");
    EXPECT_EQ(FontOf(form->CheckBox2).lfHeight, -13);
    EXPECT_TRUE(GetWindowLongPtrW(form->Edit1, GWL_STYLE) & ES_RIGHT);
    int minimum = 0, maximum = 0;
    SendMessageW(form->UpDown1, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(form->UpDown1, UDM_GETBUDDY, 0, 0)), form->Edit5);
    // Button4 lies beyond the client area's right edge.
    EXPECT_GE(PlaceInParent(form->Button4).left, client.right);
    // Centred on the screen.
    RECT frame, screen;
    GetWindowRect(form->Handle(), &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (screen.left + screen.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (screen.top + screen.bottom)), 2);
}

TEST_F(WindowTest, JapaneseCaptionsHaveGlyphsInTheirFonts) {
    auto form = Open();
    for (HWND control : {form->Label1, form->CheckBox2, form->Button1, form->Edit4, form->Label4}) {
        const std::wstring caption = TForm1::TextOf(control);
        HDC dc = GetDC(control);
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        std::vector<WORD> glyphs(caption.size());
        GetGlyphIndicesW(dc, caption.c_str(), static_cast<int>(caption.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS);
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
        for (std::size_t i = 0; i < caption.size(); ++i)
            EXPECT_NE(glyphs[i], 0xFFFF) << Utf8Of(caption) << ": U+" << std::hex << static_cast<unsigned>(caption[i]);
    }
}

TEST_F(WindowTest, TabOrderRunsAsTheFormSays) {
    auto form = Open();
    // Edit7 is disabled, so Tab passes it by.
    const std::vector<HWND> expected = {form->Edit4,     form->CheckBox1, form->Button2, form->Button3, form->Button1,
                                        form->Edit1,     form->Edit2,     form->Edit3,   form->Edit5,   form->Button4,
                                        form->CheckBox2, form->CheckBox3, form->Edit6};
    std::vector<HWND> chain;
    HWND at = form->Edit4;
    do {
        chain.push_back(at);
        at = GetNextDlgTabItem(form->Handle(), at, FALSE);
    } while (at != nullptr && at != form->Edit4 && chain.size() < 50);
    ASSERT_EQ(chain.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(chain[i], expected[i]) << i;
}

TEST_F(WindowTest, TabReachesTheHiddenButton) {
    auto form = Open();
    form->Show(SW_SHOWNORMAL);
    SetFocus(form->Edit5);
    MSG tab{form->Edit5, WM_KEYDOWN, VK_TAB, 1, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(form->Handle(), &tab));
    EXPECT_EQ(GetFocus(), form->Button4);
}

TEST_F(WindowTest, PopupMenuHoldsAboutAndASeparator) {
    auto form = Open();
    ASSERT_EQ(GetMenuItemCount(form->PopupMenu1), 2);
    wchar_t text[64] = {};
    GetMenuStringW(form->PopupMenu1, 0, text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"バージョン情報");
    EXPECT_EQ(GetMenuItemID(form->PopupMenu1, 0), static_cast<UINT>(TForm1::kAbout1));
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(form->PopupMenu1, 1, TRUE, &item);
    EXPECT_TRUE(item.fType & MFT_SEPARATOR);
}

// A right click on the form, or on a label that hands it on, opens the popup
// menu (the form is told so with WM_INITMENUPOPUP); Escape closes it.
TEST_F(WindowTest, RightClickOpensThePopupMenu) {
    auto form = Open();
    form->Show(SW_SHOWNORMAL);
    struct Seen {
        static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) {
            if (message == WM_INITMENUPOPUP)
                reinterpret_cast<std::vector<HMENU>*>(data)->push_back(reinterpret_cast<HMENU>(wParam));
            return DefSubclassProc(window, message, wParam, lParam);
        }
    };
    std::vector<HMENU> opened;
    SetWindowSubclass(form->Handle(), Seen::Proc, 9, reinterpret_cast<DWORD_PTR>(&opened));
    RECT label;
    GetWindowRect(form->Label1, &label);
    for (HWND clicked : {form->Handle(), form->Label1}) {
        PostMessageW(form->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);  // for the menu's own loop
        SendMessageW(clicked, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(clicked),
                     MAKELPARAM(label.left + 2, label.top + 2));
    }
    RemoveWindowSubclass(form->Handle(), Seen::Proc, 9);
    EXPECT_EQ(opened, (std::vector<HMENU>{form->PopupMenu1, form->PopupMenu1}));
}

TEST_F(WindowTest, AboutBoxShowsModallyAndClosesWithOk) {
    auto form = Open();
    bool checked = false;
    WhenDialogShows([&](HWND) {
        TAboutBox& box = form->AboutBox;
        ASSERT_NE(box.Handle, nullptr);
        checked = true;
        EXPECT_TRUE(IsWindowVisible(box.Handle));
        EXPECT_FALSE(IsWindowEnabled(form->Handle()));  // modal over the window
        EXPECT_EQ(TForm1::TextOf(box.Handle), L"バージョン情報");
        RECT client;
        GetClientRect(box.Handle, &client);
        EXPECT_EQ(client.right, 244);
        EXPECT_EQ(client.bottom, 144);
        EXPECT_EQ(TForm1::TextOf(box.ProductName), L"Rimtext for BricsCAD V23");
        EXPECT_EQ(TForm1::TextOf(box.Version), L"Ver.1.30 (Builed 2023.02.12)");
        const RECT version = PlaceInParent(box.Version);
        EXPECT_EQ(version.left, 48);
        EXPECT_EQ(version.top, 26);
        EXPECT_GE(version.right - version.left, TextExtent(box.Version).cx);
        const RECT ok = PlaceInParent(box.OKButton);
        EXPECT_EQ(ok.left, 83);
        EXPECT_EQ(ok.top, 113);
        EXPECT_EQ(ok.right - ok.left, 75);
        EXPECT_EQ(ok.bottom - ok.top, 25);
        EXPECT_EQ(GetWindowLongPtrW(box.OKButton, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        const RECT icon = PlaceInParent(box.ProgramIcon);
        EXPECT_EQ(icon.left, 8);
        EXPECT_EQ(icon.top, 8);
        EXPECT_EQ(icon.right - icon.left, 34);
        EXPECT_EQ(icon.bottom - icon.top, 30);
        EXPECT_EQ(GetParent(box.ProgramIcon), box.Panel1);
        Click(box.OKButton);
    });
    // The menu's item, as the popup menu sends it.
    SendMessageW(form->Handle(), WM_COMMAND, TForm1::kAbout1, 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(form->AboutBox.Handle, nullptr);
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    EXPECT_TRUE(errors.empty()) << FirstError();
}

TEST(ProgramPictureTest, Is32By33AndNotBlank) {
    const PictureImage picture = DrawProgramPicture(kProgramPictureWidth, kProgramPictureHeight);
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 33);
    const auto opaque =
        std::count_if(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) { return (p >> 24) > 0; });
    EXPECT_GT(opaque, 32 * 33 / 2);
    // The outline's blue and the hatch's red are both there.
    const auto has = [&](auto test) { return std::any_of(picture.pixels.begin(), picture.pixels.end(), test); };
    EXPECT_TRUE(has([](std::uint32_t p) { return (p & 0xFF) > 0x70 && ((p >> 16) & 0xFF) < 0x40; }));
    EXPECT_TRUE(has([](std::uint32_t p) { return ((p >> 16) & 0xFF) > 0xB0 && (p & 0xFF) < 0x60; }));
}

TEST(ProgramPictureTest, IconFileHoldsEverySize) {
    const std::string icon = ProgramIconFile({16, 32, 256});
    ASSERT_GE(icon.size(), 6u + 3 * 16);
    EXPECT_EQ(icon.substr(0, 4), std::string("\0\0\1\0", 4));
    EXPECT_EQ(static_cast<unsigned char>(icon[4]), 3);
    // 256 is written as 0 in the directory.
    EXPECT_EQ(static_cast<unsigned char>(icon[6 + 2 * 16]), 0);
    HICON loaded = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(icon.data())) +
                                                *reinterpret_cast<const DWORD*>(icon.data() + 6 + 12 + 16),
                                            *reinterpret_cast<const DWORD*>(icon.data() + 6 + 8 + 16), TRUE, 0x00030000,
                                            32, 32, 0);
    EXPECT_NE(loaded, nullptr);
    if (loaded) DestroyIcon(loaded);
}

// ---- The numeric key filter ------------------------------------------------

struct KeyCase {
    const char* name;
    std::vector<std::pair<UINT, WPARAM>> input;  // WM_CHAR with the character, or WM_KEYDOWN with the key
    const wchar_t* expected;                     // starting from "12", caret at the end
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyFilterTest : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyFilterTest, TypedCharactersAreFiltered) {
    auto form = Open();
    SetWindowTextW(form->Edit1, L"12");
    SendMessageW(form->Edit1, EM_SETSEL, 2, 2);
    for (const auto& [message, value] : GetParam().input) {
        if (message == WM_CHAR) {
            SendMessageW(form->Edit1, WM_CHAR, value, 1);
        } else {
            Key(form->Edit1, static_cast<UINT>(value));
        }
    }
    EXPECT_EQ(TForm1::TextOf(form->Edit1), GetParam().expected);
}

constexpr UINT kChar = WM_CHAR;
constexpr UINT kKey = WM_KEYDOWN;

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFilterTest,
    ::testing::Values(KeyCase{"Digit", {{kChar, L'7'}}, L"127"}, KeyCase{"FullStop", {{kChar, L'.'}}, L"12."},
                      KeyCase{"HyphenMinus", {{kChar, L'-'}}, L"12-"}, KeyCase{"Backspace", {{kChar, 8}}, L"1"},
                      KeyCase{"Letter", {{kChar, L'a'}}, L"12"}, KeyCase{"CapitalLetter", {{kChar, L'E'}}, L"12"},
                      KeyCase{"Plus", {{kChar, L'+'}}, L"12"}, KeyCase{"Comma", {{kChar, L','}}, L"12"},
                      KeyCase{"Space", {{kChar, L' '}}, L"12"}, KeyCase{"FullWidthDigit", {{kChar, L'１'}}, L"12"},
                      KeyCase{"Slash", {{kChar, L'/'}}, L"12"},
                      KeyCase{"NotCheckedAsANumber", {{kChar, L'-'}, {kChar, L'.'}, {kChar, L'.'}}, L"12-.."},
                      KeyCase{"ArrowsStillMove", {{kKey, VK_LEFT}, {kKey, VK_LEFT}, {kChar, L'-'}}, L"-12"},
                      KeyCase{"DeleteStillDeletes", {{kKey, VK_HOME}, {kKey, VK_DELETE}}, L"2"},
                      KeyCase{"SurrogatePairIsRefused", {{kChar, 0xD842}, {kChar, 0xDFB7}}, L"12"}),
    [](const ::testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, FilterSitsOnTheFiveNumberBoxesOnly) {
    auto form = Open();
    for (HWND edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit6, form->Edit7}) {
        EnableWindow(edit, TRUE);
        SetWindowTextW(edit, L"1");
        SendMessageW(edit, EM_SETSEL, 1, 1);
        Type(edit, L"a2,");
        EXPECT_EQ(TForm1::TextOf(edit), L"12") << GetDlgCtrlID(edit);
    }
    SetWindowTextW(form->Edit5, L"");
    Type(form->Edit5, L"a3");
    EXPECT_EQ(TForm1::TextOf(form->Edit5), L"a3");
    SetWindowTextW(form->Edit4, L"");
    Type(form->Edit4, L"Ab 1");
    EXPECT_EQ(TForm1::TextOf(form->Edit4), L"Ab 1");
}

// Text that reaches a box by other means than typing is not filtered.
TEST_F(WindowTest, PastedTextIsNotFiltered) {
    auto form = Open();
    SetWindowTextW(form->Edit1, L"");
    SendMessageW(form->Edit1, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"1e3,5"));
    EXPECT_EQ(TForm1::TextOf(form->Edit1), L"1e3,5");
}

// ---- The up-down control ---------------------------------------------------

TEST_F(WindowTest, UpDownMovesWithinOneToTen) {
    auto form = Open();
    form->SetUpDownPosition(9);
    Key(form->Edit5, VK_UP);
    EXPECT_EQ(TForm1::TextOf(form->Edit5), L"10");
    Key(form->Edit5, VK_UP);
    EXPECT_EQ(TForm1::TextOf(form->Edit5), L"10");
    form->SetUpDownPosition(2);
    Key(form->Edit5, VK_DOWN);
    Key(form->Edit5, VK_DOWN);
    EXPECT_EQ(TForm1::TextOf(form->Edit5), L"1");
    // A typed number is where the next step starts.
    SetWindowTextW(form->Edit5, L"7");
    Key(form->Edit5, VK_UP);
    EXPECT_EQ(TForm1::TextOf(form->Edit5), L"8");
    // The position kept in the settings: the box's number within the range.
    SetWindowTextW(form->Edit5, L"99");
    EXPECT_EQ(form->UpDownPosition(), 10);
    SetWindowTextW(form->Edit5, L"x");
    EXPECT_GE(form->UpDownPosition(), 1);
    EXPECT_LE(form->UpDownPosition(), 10);
}

TEST_F(WindowTest, UpDownArrowsTakeTheMouse) {
    auto form = Open();
    form->Show(SW_SHOWNORMAL);
    form->SetUpDownPosition(4);
    RECT area;
    GetClientRect(form->UpDown1, &area);
    const LPARAM upper = MAKELPARAM(area.right / 2, area.bottom / 4);
    SendMessageW(form->UpDown1, WM_LBUTTONDOWN, MK_LBUTTON, upper);
    SendMessageW(form->UpDown1, WM_LBUTTONUP, 0, upper);
    Pump();
    EXPECT_EQ(TForm1::TextOf(form->Edit5), L"5");
}

// ---- Check box couplings and the mode switch -------------------------------

struct CouplingCase {
    const char* name;
    bool hatchBefore, noOutlineBefore;
    bool clickHatch;  // else the no-outline box
    bool hatchAfter, noOutlineAfter;
};

void PrintTo(const CouplingCase& c, std::ostream* out) { *out << c.name; }

class CouplingTest : public WindowTest, public ::testing::WithParamInterface<CouplingCase> {};

TEST_P(CouplingTest, HatchBoxesStayConsistent) {
    const CouplingCase& c = GetParam();
    auto form = Open();
    form->SetChecked(form->CheckBox2, c.hatchBefore);
    form->SetChecked(form->CheckBox3, c.noOutlineBefore);
    Click(c.clickHatch ? form->CheckBox2 : form->CheckBox3);
    EXPECT_EQ(form->Checked(form->CheckBox2), c.hatchAfter);
    EXPECT_EQ(form->Checked(form->CheckBox3), c.noOutlineAfter);
}

INSTANTIATE_TEST_SUITE_P(Clicks, CouplingTest,
                         ::testing::Values(CouplingCase{"TickNoOutlineTicksHatch", false, false, false, true, true},
                                           CouplingCase{"UntickHatchUnticksNoOutline", true, true, true, false, false},
                                           CouplingCase{"TickHatchAlone", false, false, true, true, false},
                                           CouplingCase{"UntickNoOutlineKeepsHatch", true, true, false, true, false}),
                         [](const ::testing::TestParamInfo<CouplingCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, CouplingAlsoRunsForProgramSteps) {
    auto form = Open();
    form->SetChecked(form->CheckBox3, true);
    EXPECT_TRUE(form->Checked(form->CheckBox2));
    form->SetChecked(form->CheckBox2, false);
    EXPECT_FALSE(form->Checked(form->CheckBox3));
}

TEST_F(WindowTest, DxfOutSwitchesTheMode) {
    auto form = Open();
    EXPECT_TRUE(form->State().CadMode());
    EXPECT_FALSE(form->State().DxfMode());
    Click(form->CheckBox1);
    EXPECT_EQ(TForm1::TextOf(form->Button2), L"DXF");
    EXPECT_TRUE(form->State().DxfMode());
    EXPECT_FALSE(form->State().CadMode());
    Click(form->CheckBox1);
    EXPECT_EQ(TForm1::TextOf(form->Button2), L"作成");
    EXPECT_FALSE(form->State().DxfMode());
    EXPECT_TRUE(form->State().CadMode());
}

// ---- Settings at start-up and shut-down -------------------------------------

struct StartCase {
    const char* name;
    const char* body;  // lines of the Rimkit section
    bool noOutline, hatch, dxf;
    const wchar_t* edit5;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartSettingsTest : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartSettingsTest, OpensAsTheFileSays) {
    const StartCase& c = GetParam();
    WriteFileBytes(SettingsPath(), std::string("[Rimkit]\r\n") + c.body);
    auto form = Open();
    EXPECT_EQ(form->Checked(form->CheckBox3), c.noOutline);
    EXPECT_EQ(form->Checked(form->CheckBox2), c.hatch);
    EXPECT_EQ(form->Checked(form->CheckBox1), c.dxf);
    EXPECT_EQ(form->State().DxfMode(), c.dxf);
    EXPECT_EQ(form->State().CadMode(), !c.dxf);
    EXPECT_EQ(TForm1::TextOf(form->Button2), c.dxf ? L"DXF" : L"作成");
    EXPECT_EQ(TForm1::TextOf(form->Edit5), c.edit5);
    EXPECT_TRUE(errors.empty()) << FirstError();
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartSettingsTest,
    ::testing::Values(StartCase{"NoOutlineWithoutHatch", "NoOutLine=1\r\nHaatch=0\r\n", false, false, false, L"5"},
                      StartCase{"NoOutlineWithHatch", "NoOutLine=1\r\nHaatch=1\r\n", true, true, false, L"5"},
                      StartCase{"HatchOnly", "NoOutLine=0\r\nHaatch=1\r\n", false, true, false, L"5"},
                      StartCase{"DxfOut", "DxfOut=1\r\n", false, false, true, L"5"},
                      StartCase{"DxfOutTwo", "DxfOut=2\r\n", false, false, true, L"5"},
                      StartCase{"DxfOutYes", "DxfOut=yes\r\n", false, false, false, L"5"},
                      StartCase{"TextBHex", "TextB=0x0A\r\n", false, false, false, L"10"},
                      StartCase{"TextBBad", "TextB=abc\r\n", false, false, false, L"5"},
                      StartCase{"TextBBelowRange", "TextB=0\r\n", false, false, false, L"1"},
                      StartCase{"TextBAboveRange", "TextB=99\r\n", false, false, false, L"10"}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, FirstStartShowsDefaultsAndCloseWritesThem) {
    {
        auto form = Open();
        EXPECT_EQ(TForm1::TextOf(form->Edit1), L"200.0");
        EXPECT_EQ(TForm1::TextOf(form->Edit2), L"1.0");
        EXPECT_EQ(TForm1::TextOf(form->Edit3), L"0.0");
        EXPECT_EQ(TForm1::TextOf(form->Edit5), L"5");
        EXPECT_EQ(TForm1::TextOf(form->Edit6), L"2.0");
        EXPECT_EQ(TForm1::TextOf(form->Edit7), L"0.0");
        EXPECT_EQ(TForm1::TextOf(form->Edit4), L"AutoCAD");
        EXPECT_EQ(std::wstring(form->Edit4Font().lfFaceName), L"ＭＳ Ｐ明朝");
        EXPECT_EQ(form->GlyphFont().face, "ＭＳ Ｐ明朝");
        EXPECT_EQ(TForm1::TextOf(form->Label4), L"FontName : ＭＳ Ｐ明朝");
        EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    }
    EXPECT_EQ(
        test::SectionLines(SettingsPath()),
        (std::vector<std::wstring>{L"TextH=200.0", L"TextW=1.0", L"TextO=0.0", L"TextB=5", L"HatchP=2.0", L"HatchR=0.0",
                                   L"NoOutLine=0", L"Haatch=0", L"DxfOut=0", L"Text=AutoCAD", L"Font=ＭＳ Ｐ明朝"}));
    EXPECT_TRUE(errors.empty()) << FirstError();
}

TEST_F(WindowTest, CloseMessageDestroysTheWindowAndWritesTheSettings) {
    auto form = Open();
    SetWindowTextW(form->Edit1, L"35.5");
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(form->Handle(), nullptr);
    SettingsFile file(SettingsPath());
    file.Load();
    EXPECT_EQ(ReadRimkitSettings(file).TextH, "35.5");
}

TEST_F(WindowTest, WhatTheUserEnteredSurvivesARestart) {
    {
        auto form = Open();
        SetWindowTextW(form->Edit1, L"abc");
        SetWindowTextW(form->Edit7, L"45");
        form->SetEdit4Text(L" 袋文字「Ａ」 ");
        SetWindowTextW(form->Edit5, L"8");
        form->SetChecked(form->CheckBox3, true);
        form->SetChecked(form->CheckBox1, true);
        LOGFONTW chosen{};
        wcscpy(chosen.lfFaceName, L"IPAGothic");
        chosen.lfWeight = FW_BOLD;
        fontAnswer = chosen;
        form->Button1Click();
    }
    auto form = Open();
    EXPECT_EQ(TForm1::TextOf(form->Edit1), L"abc");
    EXPECT_EQ(TForm1::TextOf(form->Edit7), L"45");
    EXPECT_EQ(TForm1::TextOf(form->Edit4), L" 袋文字「Ａ」 ");
    EXPECT_EQ(TForm1::TextOf(form->Edit5), L"8");
    EXPECT_TRUE(form->Checked(form->CheckBox3));
    EXPECT_TRUE(form->Checked(form->CheckBox2));
    EXPECT_TRUE(form->State().DxfMode());
    // The face survives, the bold style does not.
    EXPECT_EQ(std::wstring(form->Edit4Font().lfFaceName), L"IPAGothic");
    EXPECT_LT(form->Edit4Font().lfWeight, FW_BOLD);
    EXPECT_EQ(form->GlyphFont().face, "IPAGothic");
    EXPECT_FALSE(form->GlyphFont().bold);
    EXPECT_EQ(TForm1::TextOf(form->Label4), L"FontName : IPAGothic");
}

TEST_F(WindowTest, EmptyFontKeepsTheFormsFace) {
    WriteFileBytes(SettingsPath(), "[Rimkit]\r\nFont=\r\n");
    {
        auto form = Open();
        EXPECT_EQ(std::wstring(form->Edit4Font().lfFaceName), L"ＭＳ Ｐ明朝");
    }
    const std::vector<std::wstring> lines = test::SectionLines(SettingsPath());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Font=ＭＳ Ｐ明朝"), lines.end());
}

TEST_F(WindowTest, UnwritableFolderIsReportedAndTheWindowStillCloses) {
    WriteFileBytes(dir_.Path() / "file", "x");
    const std::filesystem::path path = dir_.Path() / "file" / "rimtext.ini";
    { auto form = Open(path); }
    ASSERT_EQ(errors.size(), 1u);
    const std::u8string name = path.u8string();
    EXPECT_EQ(Utf8Of(errors[0]).rfind(std::string(name.begin(), name.end()) + " に書き込めません", 0), 0u)
        << FirstError();
}

// ---- The font dialog -------------------------------------------------------

TEST_F(WindowTest, FontDialogTakesOverFaceAndStyleOnly) {
    auto form = Open();
    LOGFONTW chosen{};
    wcscpy(chosen.lfFaceName, L"IPAPGothic");
    chosen.lfHeight = -96;  // 72 points
    chosen.lfWeight = FW_BOLD;
    chosen.lfCharSet = ANSI_CHARSET;
    fontAnswer = chosen;
    Click(form->Button1);
    ASSERT_EQ(fontsOffered.size(), 1u);
    EXPECT_EQ(std::wstring(fontsOffered[0].lfFaceName), L"ＭＳ Ｐ明朝");
    EXPECT_EQ(fontsOffered[0].lfHeight, -37);
    EXPECT_EQ(fontsOffered[0].lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(fontsOffered[0].lfPitchAndFamily & 3, FIXED_PITCH);
    EXPECT_EQ(form->GlyphFont().face, "IPAPGothic");
    EXPECT_TRUE(form->GlyphFont().bold);
    EXPECT_FALSE(form->GlyphFont().italic);
    const LOGFONTW shown = FontOf(form->Edit4);
    EXPECT_EQ(std::wstring(shown.lfFaceName), L"IPAPGothic");
    EXPECT_GE(shown.lfWeight, FW_BOLD);
    EXPECT_EQ(shown.lfHeight, -37);
    EXPECT_EQ(shown.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(TForm1::TextOf(form->Label4), L"FontName : IPAPGothic");
}

TEST_F(WindowTest, CancelledFontDialogChangesNothing) {
    auto form = Open();
    fontAnswer.reset();
    Click(form->Button1);
    EXPECT_EQ(form->GlyphFont().face, "ＭＳ Ｐ明朝");
    EXPECT_EQ(std::wstring(FontOf(form->Edit4).lfFaceName), L"ＭＳ Ｐ明朝");
    EXPECT_EQ(TForm1::TextOf(form->Label4), L"FontName : ＭＳ Ｐ明朝");
}

// ---- The Create command from the window -----------------------------------

// The positions the progress bar is given, as its subclass sees them.
class ProgressRecorder {
public:
    explicit ProgressRecorder(HWND bar, std::function<void(int)> onSet = {}) : bar_(bar), onSet_(std::move(onSet)) {
        SetWindowSubclass(bar_, Proc, 7, reinterpret_cast<DWORD_PTR>(this));
    }
    ~ProgressRecorder() { RemoveWindowSubclass(bar_, Proc, 7); }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;
    std::vector<int> positions;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
        auto* recorder = reinterpret_cast<ProgressRecorder*>(self);
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (message == PBM_SETPOS) {
            recorder->positions.push_back(static_cast<int>(wParam));
            if (recorder->onSet_) recorder->onSet_(static_cast<int>(wParam));
        }
        return result;
    }
    HWND bar_;
    std::function<void(int)> onSet_;
};

TEST_F(WindowTest, DxfModeRunWritesTheFileAndSaysSo) {
    auto form = Open();
    Click(form->CheckBox1);
    form->SetEdit4Text(L"Ab袋");
    form->SetChecked(form->CheckBox2, true);
    dxfAnswer = dir_.Path() / "chosen.DXF";
    ProgressRecorder progress(form->ProgressBar1);
    Click(form->Button2);
    EXPECT_TRUE(errors.empty()) << FirstError();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0], L"Ab袋.DXF");
    ASSERT_TRUE(std::filesystem::exists(dir_.Path() / "chosen.DXF"));
    const std::string dxf = ReadFileBytes(dir_.Path() / "chosen.DXF");
    EXPECT_EQ(dxf.substr(dxf.size() - 5), "EOF\r\n");
    // Outlines and, with hatching on, hatch lines of their own.
    EXPECT_GT(test::CountDxfEntities(dxf, "POLYLINE"), 0u);
    EXPECT_GT(test::CountDxfEntities(dxf, "LINE"), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"DXFﾌｧｲﾙを作成しました. ");
    // The bar moved once per character, reached 100 and went back to 0.
    EXPECT_EQ(progress.positions, (std::vector<int>{33, 66, 99, 100, 0}));
    EXPECT_EQ(SendMessageW(form->ProgressBar1, PBM_GETPOS, 0, 0), 0);
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(form->State().LayerName, u"0");
}

TEST_F(WindowTest, CancelledSaveDialogWritesNothing) {
    auto form = Open();
    Click(form->CheckBox1);
    dxfAnswer.reset();
    Click(form->Button2);
    EXPECT_EQ(presets.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errors.empty()) << FirstError();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 0);
}

TEST_F(WindowTest, PresetNameIsOneFileName) {
    auto form = Open();
    Click(form->CheckBox1);
    for (const wchar_t* text : {L"1/2", L"a\\b:c*d?e\"f<g>h|i"}) {
        form->SetEdit4Text(text);
        Click(form->Button2);
    }
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0], L"1_2.DXF");
    EXPECT_EQ(presets[1], L"a_b_c_d_e_f_g_h_i.DXF");
}

TEST_F(WindowTest, ErrorInAHandlerIsShownAndTheWindowGoesOn) {
    auto form = Open();
    Click(form->CheckBox1);
    SetWindowTextW(form->Edit1, L"abc");
    dxfAnswer = dir_.Path() / "x.DXF";
    Click(form->Button2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"文字高さ"), std::wstring::npos) << FirstError();
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "x.DXF"));
    EXPECT_FALSE(form->Busy());
    SetWindowTextW(form->Edit1, L"200.0");
    Click(form->Button2);
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "x.DXF"));
    EXPECT_EQ(errors.size(), 1u);
}

// A face kept in the settings file that this machine lacks must not turn
// into other lettering: the run ends in the error box naming the face,
// before the save dialog, and writes nothing.
TEST_F(WindowTest, FaceThisMachineLacksIsAnErrorNotOtherLettering) {
    WriteFileBytes(SettingsPath(), "[Rimkit]\r\nDxfOut=1\r\nFont=NoSuchFace 4711\r\n");
    auto form = Open();
    dxfAnswer = dir_.Path() / "x.DXF";
    Click(form->Button2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"'NoSuchFace 4711'"), std::wstring::npos) << FirstError();
    // The window's way to a face is its font button.
    EXPECT_NE(errors[0].find(L"ﾌｫﾝﾄ ボタン"), std::wstring::npos) << FirstError();
    EXPECT_TRUE(presets.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "x.DXF"));
}

TEST_F(WindowTest, UserDecimalSeparatorIsAccepted) {
    decimalSeparator = U',';
    auto form = Open();
    Click(form->CheckBox1);
    SetWindowTextW(form->Edit1, L"50,5");
    dxfAnswer = dir_.Path() / "de.DXF";
    Click(form->Button2);
    EXPECT_TRUE(errors.empty()) << FirstError();
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "de.DXF"));
}

TEST_F(WindowTest, HiddenButtonWritesInDxfModeOnly) {
    auto form = Open();
    dxfAnswer = dir_.Path() / "hidden.DXF";
    Click(form->Button4);  // CAD mode: reads the boxes, nothing else
    EXPECT_TRUE(presets.empty());
    Click(form->CheckBox1);
    Click(form->Button4);
    EXPECT_TRUE(errors.empty()) << FirstError();
    ASSERT_TRUE(std::filesystem::exists(dir_.Path() / "hidden.DXF"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, InputDuringARunIsDropped) {
    auto form = Open();
    form->Show(SW_SHOWNORMAL);
    Click(form->CheckBox1);
    dxfAnswer = dir_.Path() / "once.DXF";
    bool posted = false;
    ProgressRecorder progress(form->ProgressBar1, [&](int) {
        if (posted) return;
        posted = true;
        EXPECT_TRUE(form->Busy());
        // What the user's mouse and keyboard put in the queue.
        PostMessageW(form->Button2, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(form->Button2, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        PostMessageW(form->Edit4, WM_CHAR, L'z', 1);
        PostMessageW(form->Edit1, WM_KEYDOWN, VK_DELETE, 1);
    });
    Click(form->Button2);
    Pump();
    EXPECT_TRUE(posted);
    EXPECT_EQ(presets.size(), 1u) << "a second run started while the first was building";
    EXPECT_EQ(TForm1::TextOf(form->Edit4), L"AutoCAD");
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WindowTest, CloseDuringARunWaitsForItsEnd) {
    auto form = Open();
    form->Show(SW_SHOWNORMAL);
    Click(form->CheckBox1);
    dxfAnswer = dir_.Path() / "close.DXF";
    bool asked = false;
    bool closedEarly = false;
    ProgressRecorder progress(form->ProgressBar1, [&](int) {
        if (asked) return;
        asked = true;
        SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
        closedEarly = form->Handle() == nullptr || !IsWindow(form->Handle());
    });
    HWND window = form->Handle();
    Click(form->Button2);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(closedEarly);
    EXPECT_TRUE(form->CloseRequested());
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "close.DXF"));
    for (int i = 0; i < 100 && IsWindow(window); ++i) {
        Pump();
        Sleep(20);
    }
    EXPECT_FALSE(IsWindow(window));
    // The settings were written as the window went.
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

TEST_F(WindowTest, ConvertWithoutARunningHostSaysSo) {
    auto form = Open();
    Click(form->Button3);
    EXPECT_TRUE(errors.empty()) << FirstError();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"ホスト CAD が起動していないので, 何も変換しませんでした");
}

// CAD mode without a running host writes its file beside the program on
// layer "0" and says that nothing was inserted.
TEST_F(WindowTest, CreateWithoutARunningHostSaysWhereTheFileWent) {
    auto form = Open();
    Click(form->Button2);
    EXPECT_TRUE(errors.empty()) << FirstError();
    const std::filesystem::path file = dir_.Path() / "rimtext.dxf";
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Utf8Of(messages[0]), HostNotRunningMessage(file));
    EXPECT_EQ(Utf8Of(messages[0]).rfind("ホスト CAD が起動していないので, 袋文字は図面に入れていません. ファイル ", 0),
              0u);
    EXPECT_EQ(form->State().LayerName, u"0");
}

// A number box that shows nothing gives no value: the run ends in the
// error that names the box, before the save dialog, and writes nothing.
TEST_F(WindowTest, EmptyNumberBoxIsAnErrorNamingIt) {
    auto form = Open();
    Click(form->CheckBox1);
    form->SetChecked(form->CheckBox2, true);
    dxfAnswer = dir_.Path() / "none.DXF";
    struct Case {
        HWND box;
        const wchar_t* message;
    };
    for (const Case& c : {Case{form->Edit1, L"文字高さ: '' は数値ではありません"},
                          Case{form->Edit2, L"横幅係数: '' は数値ではありません"},
                          Case{form->Edit3, L"傾斜角度: '' は数値ではありません"},
                          Case{form->Edit5, L"曲線分割数: '' は整数ではありません"},
                          Case{form->Edit6, L"ﾋﾟｯﾁ: '' は数値ではありません"}}) {
        errors.clear();
        const std::wstring kept = TForm1::TextOf(c.box);
        SetWindowTextW(c.box, L"");
        Click(form->Button2);
        ASSERT_EQ(errors.size(), 1u) << Utf8Of(c.message);
        EXPECT_EQ(errors[0], c.message);
        SetWindowTextW(c.box, kept.c_str());
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "none.DXF"));
    EXPECT_TRUE(presets.empty());
}

// The text box takes no more than the 255 code units a run letters, from
// the settings file, the keyboard or a paste, so that what it shows is
// what is lettered.
TEST_F(WindowTest, TextBoxTakesNoMoreThanItLetters) {
    WriteFileBytes(SettingsPath(), "[Rimkit]\r\nDxfOut=1\r\nText=" + std::string(300, 'I') + "\r\n");
    auto form = Open();
    EXPECT_EQ(SendMessageW(form->Edit4, EM_GETLIMITTEXT, 0, 0), 255);
    EXPECT_EQ(TForm1::TextOf(form->Edit4), std::wstring(255, L'I'));
    SendMessageW(form->Edit4, EM_SETSEL, 255, 255);
    Type(form->Edit4, L"II");
    SendMessageW(form->Edit4, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(std::wstring(10, L'I').c_str()));
    EXPECT_EQ(TForm1::TextOf(form->Edit4).size(), 255u);
    dxfAnswer = dir_.Path() / "long.DXF";
    Click(form->Button2);
    ASSERT_TRUE(errors.empty()) << FirstError();
    form->SetEdit4Text(L"I");
    dxfAnswer = dir_.Path() / "one.DXF";
    Click(form->Button2);
    const std::size_t perLetter = test::CountDxfEntities(ReadFileBytes(dir_.Path() / "one.DXF"), "POLYLINE");
    ASSERT_GT(perLetter, 0u);
    EXPECT_EQ(test::CountDxfEntities(ReadFileBytes(dir_.Path() / "long.DXF"), "POLYLINE"), 255 * perLetter);
}

// The up-down box runs 1 to 10; a 0 typed into its box is an error naming
// the box, and nothing is written.
TEST_F(WindowTest, SubdivisionsBelowOneAreAnErrorNamingTheBox) {
    auto form = Open();
    Click(form->CheckBox1);
    dxfAnswer = dir_.Path() / "none.DXF";
    SetWindowTextW(form->Edit5, L"0");
    Click(form->Button2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(L"曲線分割数: '0' ", 0), 0u) << FirstError();
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "none.DXF"));
    EXPECT_TRUE(presets.empty());
}

TEST_F(WindowTest, CaptionsFitTheirControls) {
    auto form = Open();
    for (HWND label :
         {form->Label1, form->Label2, form->Label3, form->Label4, form->Label5, form->Label6, form->Label7}) {
        const RECT place = PlaceInParent(label);
        EXPECT_LE(TextExtent(label).cx, place.right - place.left) << Utf8Of(TForm1::TextOf(label));
        EXPECT_LE(TextExtent(label).cy, place.bottom - place.top + 2) << Utf8Of(TForm1::TextOf(label));
    }
    // A check box's mark is 13 pixels, and the caption follows it.
    for (HWND box : {form->CheckBox1, form->CheckBox2, form->CheckBox3}) {
        const RECT place = PlaceInParent(box);
        EXPECT_LE(13 + 4 + TextExtent(box).cx, place.right - place.left) << Utf8Of(TForm1::TextOf(box));
    }
    for (HWND button : {form->Button1, form->Button2, form->Button3}) {
        const RECT place = PlaceInParent(button);
        EXPECT_LE(TextExtent(button).cx + 6, place.right - place.left) << Utf8Of(TForm1::TextOf(button));
    }
}

// ---- The real dialogs --------------------------------------------------------

HWND DialogItem(HWND dialog, int id) { return GetDlgItem(dialog, id); }

TEST_F(WindowTest, RealSaveDialogOffersDxfFilesAndAddsTheSuffix) {
    FormServices services;
    services.settingsPath = SettingsPath();
    services.executablePath = dir_.Path() / "rimtext.exe";
    services.showMessage = [this](HWND, const std::wstring& text) { messages.push_back(text); };
    services.showError = [this](HWND, const std::wstring& text) { errors.push_back(text); };
    TForm1 form(std::move(services));
    Click(form.CheckBox1);
    std::wstring offered, filter;
    bool answered = false;
    WhenDialogShows([&](HWND dialog) {
        // The file name box (edt1, or the combo box cmb13 of newer dialogs).
        HWND name = DialogItem(dialog, edt1);
        if (name == nullptr) name = DialogItem(dialog, cmb13);
        ASSERT_NE(name, nullptr);
        offered = TForm1::TextOf(name);
        HWND types = DialogItem(dialog, cmb1);
        if (types != nullptr) {
            wchar_t text[128] = {};
            SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            filter = text;
        }
        const std::wstring typed = (dir_.Path() / "typed name").wstring();
        SetWindowTextW(name, typed.c_str());
        answered = true;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    Click(form.Button2);
    EXPECT_TRUE(answered);
    EXPECT_EQ(offered, L"AutoCAD.DXF");
    EXPECT_EQ(filter, L"DXFファイル(*.DXF)");
    EXPECT_TRUE(errors.empty()) << FirstError();
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "typed name.DXF"));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WindowTest, RealFontDialogTakesOverTheFace) {
    FormServices services;
    services.settingsPath = SettingsPath();
    services.executablePath = dir_.Path() / "rimtext.exe";
    services.showError = [this](HWND, const std::wstring& text) { errors.push_back(text); };
    TForm1 form(std::move(services));
    std::wstring initialFace;
    bool answered = false;
    WhenDialogShows([&](HWND dialog) {
        HWND faces = DialogItem(dialog, cmb1);
        ASSERT_NE(faces, nullptr);
        initialFace = TForm1::TextOf(faces);
        const LRESULT index =
            SendMessageW(faces, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"IPAGothic"));
        ASSERT_NE(index, CB_ERR);
        SendMessageW(faces, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(faces));
        answered = true;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    Click(form.Button1);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(errors.empty()) << FirstError();
    EXPECT_EQ(form.GlyphFont().face, "IPAGothic");
    EXPECT_EQ(FontOf(form.Edit4).lfHeight, -37);
    EXPECT_EQ(TForm1::TextOf(form.Label4), L"FontName : IPAGothic");
}

}  // namespace
}  // namespace rimtext
