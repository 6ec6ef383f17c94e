// rimtext.exe as it runs: started from a copy in a folder of its own, its
// controls found from this process by class and caption, driven by messages
// as a user's tools would drive it, a DXF-mode run answered in the real save
// dialog and message box, and the settings file it writes as it closes.
//
// RIMTEXT_KEEP_WINDOW_DXF=FILE keeps the DXF run's file there, with the
// rimtext-cli arguments of the same settings in FILE.args (one a line), for
// tests/winapp/check_window_dxf.py to set beside rimtext-cli on Linux.

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <dlgs.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/hostlink/StandInComHost.h"
#include "tests/support/TestSupport.h"
#include "tests/winapp/WindowProbe.h"

namespace rimtext::test {
namespace {

RECT Rect(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

bool CanShowWindows() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

bool Ticked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Waits for a condition the other process brings about.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string Utf8(const std::wstring& text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

class RunningWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanShowWindows())
            GTEST_SKIP() << "Wine cannot make windows here (no display): run under xvfb-run, as "
                            "tools/build-windows.sh does";
    }

    RunningWindow& Start() {
        window_ = std::make_unique<RunningWindow>(ThisProgramFolder() / "rimtext.exe", dir_.Path());
        form_ = window_->Form();
        if (form_ == nullptr) ADD_FAILURE() << "rimtext.exe showed no window";
        panel1_ = window_->Control(L"TPanel", Rect(2, 2, 113, 97));
        panel2_ = window_->Control(L"TPanel", Rect(118, 2, 111, 97));
        return *window_;
    }
    HWND Find(const wchar_t* className, RECT place, HWND parent = nullptr) {
        return window_->Control(className, place, parent);
    }
    std::filesystem::path Settings() const { return dir_.Path() / "rimtext.ini"; }
    // The host CAD the window looks for, by the settings file's ProgID:
    // each test its own, so that tests running at once do not meet.
    void UseHost(const std::wstring& progId) {
        WriteFileBytes(Settings(), "[Host]\r\nProgID=" + Utf8(progId) + "\r\n");
    }

    // Closes the window as its close box does and waits for the program's end.
    void CloseWindow() {
        PostMessageW(form_, WM_CLOSE, 0, 0);
        EXPECT_EQ(window_->WaitForExit(), 0);
    }

    TempDir dir_;
    std::unique_ptr<RunningWindow> window_;
    HWND form_ = nullptr;
    HWND panel1_ = nullptr;
    HWND panel2_ = nullptr;
};

struct Expected {
    const wchar_t* className;
    int parent;  // 0 the form, 1 Panel1, 2 Panel2
    RECT place;
    const wchar_t* caption;
};

TEST_F(RunningWindowTest, ControlsAreFoundByClassAndCaption) {
    Start();
    ASSERT_NE(form_, nullptr);
    ASSERT_NE(panel1_, nullptr);
    ASSERT_NE(panel2_, nullptr);
    const Expected table[] = {
        {L"Edit", 0, Rect(4, 146, 229, 45), L"AutoCAD"},
        {L"Button", 0, Rect(6, 106, 67, 17), L"DXFOUT"},
        {L"Button", 0, Rect(79, 104, 49, 20), L"作成"},
        {L"Button", 0, Rect(130, 103, 49, 21), L"変換"},
        {L"Button", 0, Rect(180, 104, 49, 21), L"ﾌｫﾝﾄ"},
        {L"msctls_progress32", 0, Rect(4, 194, 229, 9), L""},
        {L"Button", 0, Rect(242, 106, 45, 21), L"作成"},
        {L"Static", 0, Rect(4, 130, 62, 12), L"FontName : ＭＳ Ｐ明朝"},
        {L"Static", 1, Rect(11, 10, 45, 12), L"文字高さ"},
        {L"Static", 1, Rect(11, 32, 48, 12), L"横幅係数"},
        {L"Static", 1, Rect(11, 54, 48, 12), L"傾斜角度"},
        {L"Static", 1, Rect(6, 76, 60, 12), L"曲線分割数"},
        {L"Edit", 1, Rect(68, 6, 39, 20), L"200.0"},
        {L"Edit", 1, Rect(68, 28, 39, 20), L"1.0"},
        {L"Edit", 1, Rect(68, 50, 39, 20), L"0.0"},
        {L"Edit", 1, Rect(68, 72, 25, 20), L"5"},
        {L"msctls_updown32", 1, Rect(93, 72, 15, 20), L""},
        {L"Button", 2, Rect(8, 26, 89, 17), L"ﾊｯﾁﾝｸﾞする"},
        {L"Button", 2, Rect(8, 6, 97, 17), L"輪郭線不要"},
        {L"Static", 2, Rect(34, 52, 22, 12), L"ﾋﾟｯﾁ"},
        {L"Edit", 2, Rect(66, 48, 39, 20), L"2.0"},
        {L"Static", 2, Rect(34, 74, 24, 12), L"角度"},
        {L"Edit", 2, Rect(66, 70, 39, 20), L"0.0"},
    };
    const HWND parents[] = {form_, panel1_, panel2_};
    for (const Expected& e : table) {
        HWND control = Find(e.className, e.place, parents[e.parent]);
        ASSERT_NE(control, nullptr) << Utf8(e.caption);
        EXPECT_EQ(WindowText(control), e.caption);
        const RECT place = PlaceInParent(control);
        EXPECT_EQ(place.bottom - place.top, e.place.bottom - e.place.top) << Utf8(e.caption);
        // Labels grow with their caption; every other control keeps its width.
        if (std::wstring(e.className) == L"Static") {
            EXPECT_GE(place.right, e.place.right) << Utf8(e.caption);
        } else {
            EXPECT_EQ(place.right, e.place.right) << Utf8(e.caption);
        }
    }
    // Nothing else stands on the form: the table and the two panels.
    EXPECT_EQ(window_->Controls().size(), std::size(table) + 2);
}

TEST_F(RunningWindowTest, WindowIsOnTopWithoutMaximiseAndEdit7IsDisabled) {
    Start();
    ASSERT_NE(form_, nullptr);
    RECT client;
    GetClientRect(form_, &client);
    EXPECT_EQ(client.right, 236);
    EXPECT_EQ(client.bottom, 206);
    const LONG style = GetWindowLongW(form_, GWL_STYLE);
    EXPECT_TRUE(GetWindowLongW(form_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    HWND edit7 = Find(L"Edit", Rect(66, 70, 39, 20), panel2_);
    ASSERT_NE(edit7, nullptr);
    EXPECT_FALSE(IsWindowEnabled(edit7));
    EXPECT_TRUE(IsWindowEnabled(Find(L"Edit", Rect(66, 48, 39, 20), panel2_)));
    HWND upDown = Find(L"msctls_updown32", Rect(93, 72, 15, 20), panel1_);
    ASSERT_NE(upDown, nullptr);
    const LRESULT range = SendMessageW(upDown, UDM_GETRANGE, 0, 0);
    EXPECT_EQ(LOWORD(range), 10);  // the maximum
    EXPECT_EQ(HIWORD(range), 1);   // the minimum
    CloseWindow();
}

TEST_F(RunningWindowTest, CheckBoxesFollowEachOtherAndTheModeSwitches) {
    Start();
    ASSERT_NE(form_, nullptr);
    HWND hatch = Find(L"Button", Rect(8, 26, 89, 17), panel2_);
    HWND noOutline = Find(L"Button", Rect(8, 6, 97, 17), panel2_);
    HWND dxf = Find(L"Button", Rect(6, 106, 67, 17));
    HWND create = Find(L"Button", Rect(79, 104, 49, 20));
    ASSERT_TRUE(hatch && noOutline && dxf && create);
    SendMessageW(noOutline, BM_CLICK, 0, 0);
    EXPECT_TRUE(Ticked(noOutline));
    EXPECT_TRUE(Ticked(hatch));
    SendMessageW(hatch, BM_CLICK, 0, 0);
    EXPECT_FALSE(Ticked(hatch));
    EXPECT_FALSE(Ticked(noOutline));
    SendMessageW(dxf, BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(create), L"DXF");
    SendMessageW(dxf, BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(create), L"作成");
    CloseWindow();
}

TEST_F(RunningWindowTest, NumberBoxesTakeOnlyNumbersTyped) {
    Start();
    ASSERT_NE(form_, nullptr);
    HWND height = Find(L"Edit", Rect(68, 6, 39, 20), panel1_);
    HWND subdivisions = Find(L"Edit", Rect(68, 72, 25, 20), panel1_);
    ASSERT_TRUE(height && subdivisions);
    SendMessageW(height, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    for (wchar_t c : std::wstring(L"-1a2,. 5e")) SendMessageW(height, WM_CHAR, c, 1);
    EXPECT_EQ(WindowText(height), L"-12.5");
    SendMessageW(subdivisions, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    for (wchar_t c : std::wstring(L"x7")) SendMessageW(subdivisions, WM_CHAR, c, 1);
    EXPECT_EQ(WindowText(subdivisions), L"x7");
    CloseWindow();
}

TEST_F(RunningWindowTest, AboutBoxOpensFromTheMenusItemAndClosesWithOk) {
    Start();
    ASSERT_NE(form_, nullptr);
    PostMessageW(form_, WM_COMMAND, 201, 0);  // バージョン情報
    HWND box = window_->Dialog(L"バージョン情報");
    ASSERT_NE(box, nullptr);
    std::vector<std::wstring> texts;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(WindowText(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    for (const wchar_t* text : {L"Rimtext for BricsCAD V23", L"Ver.1.30 (Builed 2023.02.12)", L"OK"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << Utf8(text);
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    CloseWindow();
}

// The run a user makes: DXF output ticked, the boxes filled, 作成 (then
// reading DXF) clicked, a file name given in the save dialog, and the
// program's message read and answered.
TEST_F(RunningWindowTest, DxfModeRunByMessages) {
    Start();
    ASSERT_NE(form_, nullptr);
    HWND dxf = Find(L"Button", Rect(6, 106, 67, 17));
    HWND create = Find(L"Button", Rect(79, 104, 49, 20));
    HWND text = Find(L"Edit", Rect(4, 146, 229, 45));
    HWND height = Find(L"Edit", Rect(68, 6, 39, 20), panel1_);
    HWND width = Find(L"Edit", Rect(68, 28, 39, 20), panel1_);
    HWND oblique = Find(L"Edit", Rect(68, 50, 39, 20), panel1_);
    HWND subdivisions = Find(L"Edit", Rect(68, 72, 25, 20), panel1_);
    HWND hatch = Find(L"Button", Rect(8, 26, 89, 17), panel2_);
    HWND pitch = Find(L"Edit", Rect(66, 48, 39, 20), panel2_);
    ASSERT_TRUE(dxf && create && text && height && width && oblique && subdivisions && hatch && pitch);

    SendMessageW(dxf, BM_CLICK, 0, 0);
    ASSERT_EQ(WindowText(create), L"DXF");
    SendMessageW(hatch, BM_CLICK, 0, 0);
    const auto set = [](HWND box, const wchar_t* value) {
        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
    };
    set(text, L"Rim袋");
    set(height, L"50");
    set(width, L"0.8");
    set(oblique, L"15");
    set(subdivisions, L"4");
    set(pitch, L"3");
    // Posted: the click runs the save dialog's loop in the program.
    PostMessageW(create, BM_CLICK, 0, 0);

    HWND save = window_->Dialog();
    ASSERT_NE(save, nullptr) << "no save dialog";
    EXPECT_EQ(GetWindow(save, GW_OWNER), form_);
    HWND name = GetDlgItem(save, edt1);
    if (name == nullptr) name = GetDlgItem(save, cmb13);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(WindowText(name), L"Rim袋.DXF");
    // The name without its extension: the dialog adds ".DXF".
    const std::filesystem::path chosen = dir_.Path() / L"出力";
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.wstring().c_str()));
    PostMessageW(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(save, IDOK)));

    HWND box = window_->Dialog(L"Rimtext");
    ASSERT_NE(box, nullptr) << "no message after the run";
    EXPECT_EQ(MessageBoxText(box), L"DXFﾌｧｲﾙを作成しました. ");
    EXPECT_FALSE(ShowsIcon(box));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));

    const std::filesystem::path written = dir_.Path() / L"出力.DXF";
    ASSERT_TRUE(std::filesystem::exists(written));
    const std::string bytes = ReadFileBytes(written);
    EXPECT_GT(CountDxfEntities(bytes, "POLYLINE"), 0u);
    EXPECT_GT(CountDxfEntities(bytes, "LINE"), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "EOF\r\n");

    if (const char* keep = std::getenv("RIMTEXT_KEEP_WINDOW_DXF"); keep != nullptr && *keep != '\0') {
        const std::filesystem::path kept(keep);
        std::filesystem::copy_file(written, kept, std::filesystem::copy_options::overwrite_existing);
        std::ofstream args(kept.string() + ".args", std::ios::binary);
        args << "--height\n50\n--width\n0.8\n--oblique\n15\n--subdivisions\n4\n--hatch\n--pitch\n3\n"
                "--font\nＭＳ Ｐ明朝\nRim袋\n";
    }
    CloseWindow();
}

// CAD mode without a host: the file beside the program, and the words of
// the Linux window without a host.
TEST_F(RunningWindowTest, CadModeWithoutAHostSaysWhereTheFileWent) {
    const std::wstring progId = L"Rimtext.Test.Window.Installed";
    ASSERT_EQ(StandInComHost::Register(progId), 0u);
    UseHost(progId);
    Start();
    ASSERT_NE(form_, nullptr);
    PostMessageW(Find(L"Button", Rect(79, 104, 49, 20)), BM_CLICK, 0, 0);
    HWND box = window_->Dialog(L"Rimtext");
    ASSERT_NE(box, nullptr);
    const std::wstring message = MessageBoxText(box);
    const std::filesystem::path file = dir_.Path() / "rimtext.dxf";
    EXPECT_EQ(message.rfind(L"ホスト CAD が起動していないので, 袋文字は図面に入れていません. ファイル ", 0), 0u)
        << Utf8(message);
    EXPECT_NE(message.find(file.wstring()), std::wstring::npos) << Utf8(message);
    EXPECT_FALSE(ShowsIcon(box));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    EXPECT_TRUE(std::filesystem::exists(file));

    PostMessageW(Find(L"Button", Rect(130, 103, 49, 21)), BM_CLICK, 0, 0);
    box = window_->Dialog(L"Rimtext");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"ホスト CAD が起動していないので, 何も変換しませんでした");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    CloseWindow();
}

// An error that escapes a handler: the standard error box, captioned with
// the application's title and with its icon, and the window goes on.
TEST_F(RunningWindowTest, ErrorOfAHandlerIsShownInTheErrorBox) {
    Start();
    ASSERT_NE(form_, nullptr);
    SendMessageW(Find(L"Button", Rect(6, 106, 67, 17)), BM_CLICK, 0, 0);
    SendMessageW(Find(L"Edit", Rect(68, 6, 39, 20), panel1_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1-2"));
    PostMessageW(Find(L"Button", Rect(79, 104, 49, 20)), BM_CLICK, 0, 0);
    HWND box = window_->Dialog(L"Rimtext Ver.1.21b");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"文字高さ: '1-2' は数値ではありません");
    EXPECT_TRUE(ShowsIcon(box));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    EXPECT_TRUE(IsWindowEnabled(form_));
    CloseWindow();
}

// The boxes are parsed in the user's number format. Wine takes the user's
// locale from LC_ALL when a program starts: ctest's winapp_decimal_comma runs
// this test in a German one made for it (RIMTEXT_DECIMAL_COMMA set), the
// other runs skip it.
TEST_F(RunningWindowTest, UserDecimalSeparatorComesFromTheLocale) {
    wchar_t separator[8] = {};
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    if (std::wstring(separator) != L",") {
        if (std::getenv("RIMTEXT_DECIMAL_COMMA") != nullptr) FAIL() << "LC_ALL gave Wine no decimal comma";
        GTEST_SKIP() << "the user's decimal separator is '" << Utf8(separator)
                     << "': ctest's winapp_decimal_comma runs this test in a German locale";
    }
    Start();
    ASSERT_NE(form_, nullptr);
    SendMessageW(Find(L"Button", Rect(6, 106, 67, 17)), BM_CLICK, 0, 0);
    SendMessageW(Find(L"Edit", Rect(68, 6, 39, 20), panel1_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"50,5"));
    PostMessageW(Find(L"Button", Rect(79, 104, 49, 20)), BM_CLICK, 0, 0);
    HWND save = window_->Dialog();
    ASSERT_NE(save, nullptr) << "the run stopped before the save dialog";
    ASSERT_NE(WindowText(save), L"Rimtext Ver.1.21b") << Utf8(MessageBoxText(save));
    HWND name = GetDlgItem(save, edt1);
    if (name == nullptr) name = GetDlgItem(save, cmb13);
    ASSERT_NE(name, nullptr);
    const std::filesystem::path chosen = dir_.Path() / L"komma.DXF";
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.wstring().c_str()));
    PostMessageW(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(save, IDOK)));
    HWND box = window_->Dialog(L"Rimtext");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"DXFﾌｧｲﾙを作成しました. ");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    EXPECT_TRUE(std::filesystem::exists(chosen));
    CloseWindow();
}

TEST_F(RunningWindowTest, SettingsAreReadAtStartAndWrittenAtClose) {
    WriteFileBytes(Settings(), "[Rimkit]\r\nTextB=0x0A\r\nDxfOut=1\r\nNoOutLine=1\r\nHaatch=1\r\nText=看板\r\n");
    Start();
    ASSERT_NE(form_, nullptr);
    EXPECT_EQ(WindowText(Find(L"Button", Rect(79, 104, 49, 20))), L"DXF");
    EXPECT_EQ(WindowText(Find(L"Edit", Rect(68, 72, 25, 20), panel1_)), L"10");
    EXPECT_TRUE(Ticked(Find(L"Button", Rect(8, 6, 97, 17), panel2_)));
    EXPECT_EQ(WindowText(Find(L"Edit", Rect(4, 146, 229, 45))), L"看板");
    SendMessageW(Find(L"Edit", Rect(68, 6, 39, 20), panel1_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12.5"));
    SendMessageW(Find(L"Button", Rect(8, 26, 89, 17), panel2_), BM_CLICK, 0, 0);  // hatching off, no-outline off
    CloseWindow();
    // The keys the file held stay where they were; the others follow in the
    // table's order.
    EXPECT_EQ(
        test::SectionLines(Settings()),
        (std::vector<std::wstring>{L"TextB=10", L"DxfOut=1", L"NoOutLine=0", L"Haatch=0", L"Text=看板", L"TextH=12.5",
                                   L"TextW=1.0", L"TextO=0.0", L"HatchP=2.0", L"HatchR=0.0", L"Font=ＭＳ Ｐ明朝"}));
}

// No host CAD installed under the settings file's ProgID: the platform's
// error in the error box, and the way on; nothing is written.
TEST_F(RunningWindowTest, CadModeWithoutAnInstalledHostSaysHowToGoOn) {
    const std::wstring progId = L"Rimtext.Test.Window.NeverInstalled";
    StandInComHost::Unregister(progId);
    UseHost(progId);
    Start();
    ASSERT_NE(form_, nullptr);
    PostMessageW(Find(L"Button", Rect(79, 104, 49, 20)), BM_CLICK, 0, 0);
    HWND box = window_->Dialog(L"Rimtext Ver.1.21b");
    ASSERT_NE(box, nullptr);
    const std::wstring message = MessageBoxText(box);
    EXPECT_EQ(message.rfind(L"クラス文字列が無効です: Rimtext.Test.Window.NeverInstalled は登録されていません", 0), 0u)
        << Utf8(message);
    EXPECT_NE(message.find(L"[Host] の ProgID"), std::wstring::npos) << Utf8(message);
    EXPECT_TRUE(ShowsIcon(box));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "rimtext.dxf"));
    CloseWindow();
    // The ProgID stays in the settings file as the user set it.
    EXPECT_NE(ReadFileBytes(Settings()).find("P\0r\0o\0g\0I\0D\0=\0R\0"), std::string::npos);
}

// 作成 with the host running: the window goes down while the host takes
// the file, and comes back once the host is idle; the lettering is in the
// host's drawing on its current layer.
TEST_F(RunningWindowTest, CadModeInsertsIntoTheRunningHost) {
    StandInComHost host("progid\tRimtext.Test.Window.Host\nclayer\t\"看板\"\ninsert-point\t100\t50\nbusy-polls\t10\n");
    UseHost(host.ProgId());
    Start();
    ASSERT_NE(form_, nullptr);
    PostMessageW(Find(L"Button", Rect(79, 104, 49, 20)), BM_CLICK, 0, 0);
    const StandInDump sent = host.WaitForDump([](const StandInDump& d) { return !d.commands.empty(); });
    ASSERT_EQ(sent.commands.size(), 1u);
    const std::filesystem::path file = dir_.Path() / "rimtext.dxf";
    EXPECT_EQ(sent.commands[0], "-INSERT \"*" + Utf8(file.wstring()) + "\"\\rS 1 R 0\\r");
    EXPECT_TRUE(IsIconic(form_)) << "minimised while the host inserts";
    EXPECT_TRUE(Eventually([&] { return !IsIconic(form_); })) << "restored once the host is idle";

    const StandInDump dump = host.WaitForDump([](const StandInDump& d) { return !d.entities.empty(); });
    const std::string bytes = ReadFileBytes(file);
    ASSERT_EQ(dump.entities.size(), CountDxfEntities(bytes, "POLYLINE") + CountDxfEntities(bytes, "LINE"));
    for (const StandInDump::Entity& entity : dump.entities) EXPECT_EQ(entity.layer, "看板");
    CloseWindow();
    EXPECT_EQ(host.Dump().liveObjects, 0) << "every host object released at the end of the command";
}

// A call the host refuses: its message in the standard error box, nothing
// written, and the window goes on.
TEST_F(RunningWindowTest, AFailingHostCallIsShownInTheErrorBox) {
    StandInComHost host("progid\tRimtext.Test.Window.Failing\nfail-call\tGetVariable\tシステム変数を読めません\n");
    UseHost(host.ProgId());
    Start();
    ASSERT_NE(form_, nullptr);
    PostMessageW(Find(L"Button", Rect(79, 104, 49, 20)), BM_CLICK, 0, 0);
    HWND box = window_->Dialog(L"Rimtext Ver.1.21b");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box),
              L"ホスト CAD (Rimtext.Test.Window.Failing) の GetVariable が失敗しました: システム変数を読めません");
    EXPECT_TRUE(ShowsIcon(box));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    EXPECT_FALSE(IsIconic(form_));
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "rimtext.dxf"));
    CloseWindow();
    EXPECT_EQ(host.Dump().liveObjects, 0) << "released on the error's road too";
}

// 変換: the picked TEXT's values in the boxes, its face in the label, the
// lettering at its point on its layer, the TEXT gone; a shape-font TEXT
// asks first, and No leaves everything as it was.
TEST_F(RunningWindowTest, ConversionTakesThePickedText) {
    StandInComHost host(
        "progid\tRimtext.Test.Window.Convert\nclayer\t0\n"
        "style\tStandard\t\t-\t-\nstyle\tGothic\tIPAGothic\t-\t-\n"
        "text\t1001\t看板\tGothic\t10\t20\t0\t1.5707963267948966\t2.5\t0.8\t0.2617993877991494\t4\t0\t0\t0\t0\t袋\n"
        "text\t1002\t0\tStandard\t0\t0\t0\t0\t7\t1\t0\t0\t0\t0\t0\t0\tSHX\n"
        "pick\t1001\npick\t1002\n");
    UseHost(host.ProgId());
    Start();
    ASSERT_NE(form_, nullptr);
    HWND convert = Find(L"Button", Rect(130, 103, 49, 21));
    PostMessageW(convert, BM_CLICK, 0, 0);
    const StandInDump done = host.WaitForDump([](const StandInDump& d) { return !d.erased.empty(); });
    EXPECT_EQ(done.erased, (std::vector<std::int64_t>{1001}));
    ASSERT_EQ(done.commands.size(), 1u);
    EXPECT_NE(done.commands[0].find("\\r10,20\\r1\\r90\\r"), std::string::npos) << done.commands[0];
    EXPECT_TRUE(Eventually([&] { return !IsIconic(form_); }));
    EXPECT_EQ(WindowText(Find(L"Edit", Rect(68, 6, 39, 20), panel1_)), L"-2.5") << "upside down";
    EXPECT_EQ(WindowText(Find(L"Edit", Rect(68, 28, 39, 20), panel1_)), L"0.80");
    EXPECT_EQ(WindowText(Find(L"Edit", Rect(68, 50, 39, 20), panel1_)), L"15.0");
    EXPECT_EQ(WindowText(Find(L"Edit", Rect(4, 146, 229, 45))), L"袋");
    std::wstring label;
    for (const FoundControl& control : window_->Controls())
        if (control.className == L"Static" && control.text.rfind(L"FontName : ", 0) == 0) label = control.text;
    EXPECT_EQ(label, L"FontName : IPAGothic");
    for (const StandInDump::Entity& entity : done.entities) {
        if (entity.id != 1002) {
            EXPECT_EQ(entity.layer, "看板");
        }
    }

    PostMessageW(convert, BM_CLICK, 0, 0);
    HWND question = window_->Dialog(L"Rimtext");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(MessageBoxText(question), L"SHX ﾌｫﾝﾄです.TTF 袋文字に変換しますか？");
    PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(question, IDNO)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(question) && !IsIconic(form_); }));
    const StandInDump after = host.Dump();
    EXPECT_EQ(after.erased, (std::vector<std::int64_t>{1001})) << "No erases nothing";
    EXPECT_EQ(after.commands.size(), 1u);
    EXPECT_EQ(WindowText(Find(L"Edit", Rect(4, 146, 229, 45))), L"袋") << "No leaves the boxes";
    CloseWindow();
}

}  // namespace
}  // namespace rimtext::test
