#pragma once
// The main window on Win32: every parameter of the lettering lives in its
// controls, as in the Linux window (app/), whose state (RimtextState), rules
// (create/WindowRules) and commands it shares. Handlers keep the controls
// consistent, run the Create command and read and write the settings file.

#include "winapp/Win32.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "create/CreateCommand.h"
#include "create/RimtextState.h"
#include "create/WindowRules.h"
#include "glyph/GlyphSource.h"
#include "host/HostCad.h"
#include "platform/fonts/GlyphFont.h"
#include "settings/RimkitSettings.h"
#include "winapp/AboutBox.h"

namespace rimtext {

class TForm1;

// What the window needs from its surroundings. Every member has a working
// default; tests answer the dialogs themselves.
struct FormServices {
    // Empty: the executable's path with ".ini".
    std::filesystem::path settingsPath;
    // Empty: the running executable.
    std::filesystem::path executablePath;
    // The DXF save dialog, preset to one file name; nullopt when cancelled.
    std::function<std::optional<std::filesystem::path>(TForm1&, const std::wstring& preset)> chooseDxfFile;
    // The font dialog loaded with `initial`; nullopt when cancelled.
    std::function<std::optional<LOGFONTW>(TForm1&, const LOGFONTW& initial)> chooseFont;
    // The program's own message box ("Rimtext", no icon).
    std::function<void(HWND owner, const std::wstring& text)> showMessage;
    // The application's standard error box.
    std::function<void(HWND owner, const std::wstring& text)> showError;
    // The conversion's Yes/No question ("Rimtext", no icon); true for Yes.
    std::function<bool(HWND owner, const std::wstring& text)> askYesNo;
    // The glyph font: the face and style as GDI resolves them (OpenGlyphFont).
    std::function<std::unique_ptr<GlyphSource>(const GlyphFontChoice&)> makeGlyphSource;
    // The decimal separator of the user's number format; empty: the user's
    // locale's (LOCALE_SDECIMAL).
    std::function<char32_t()> decimalSeparator;
    // The host CAD; null: the one connectHost gives for the settings
    // file's ProgID, else a host that is never running.
    HostConnector* host = nullptr;
    std::function<std::unique_ptr<HostConnector>(const std::string& progId)> connectHost;
    // The glyph routine's IntelliCAD probe in CAD mode; null: none.
    IcadProbe* icadProbe = nullptr;
    // The application's main window: closing it ends the message loop.
    bool endsApplication = false;
};

class TForm1 final : public CreateUi {
public:
    explicit TForm1(FormServices services = {});
    // Destroys the window where it still stands (writing the settings).
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return handle_; }
    void Show(int showCommand);

    // The controls, named as in the form; their control ids are those of
    // the same names below.
    HWND Edit1 = nullptr, Edit2 = nullptr, Edit3 = nullptr, Edit4 = nullptr, Edit5 = nullptr, Edit6 = nullptr,
         Edit7 = nullptr;
    HWND CheckBox1 = nullptr, CheckBox2 = nullptr, CheckBox3 = nullptr;
    HWND Button1 = nullptr, Button2 = nullptr, Button3 = nullptr, Button4 = nullptr;
    HWND UpDown1 = nullptr;
    HWND Panel1 = nullptr, Panel2 = nullptr;
    HWND Label1 = nullptr, Label2 = nullptr, Label3 = nullptr, Label4 = nullptr, Label5 = nullptr, Label6 = nullptr,
         Label7 = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND Tooltips = nullptr;
    HMENU PopupMenu1 = nullptr;
    TAboutBox AboutBox;

    enum ControlId : int {
        kEdit1 = 101,
        kEdit2,
        kEdit3,
        kEdit4,
        kEdit5,
        kEdit6,
        kEdit7,
        kCheckBox1,
        kCheckBox2,
        kCheckBox3,
        kButton1,
        kButton2,
        kButton3,
        kButton4,
        kUpDown1,
        kProgressBar1,
        kAbout1 = 201,
    };

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void About1Click();

    // Sets the face and style of the glyph font, Edit4 and Label4 at once
    // (the font dialog's way to change the face).
    void TakeOverFont(const LOGFONTW& chosen);

    // A check box's state; setting it runs its click handler where the
    // state changes, as a click does.
    bool Checked(HWND box) const;
    void SetChecked(HWND box, bool ticked);
    // A control's text (UTF-16) and Edit4's text, cut where the box ends.
    static std::wstring TextOf(HWND control);
    void SetEdit4Text(const std::wstring& text);
    // UpDown1's position: Edit5's number within the range where it holds
    // one, else the position last set.
    int UpDownPosition() const;
    void SetUpDownPosition(int position);
    // The hint the tooltip shows for a control; empty for none.
    std::wstring HintOf(HWND control) const;
    // Edit4's font as the font dialog is loaded with it.
    const LOGFONTW& Edit4Font() const { return edit4Font_; }

    RimtextState& State() { return state_; }
    // The glyph font of the canvas: face and style of Edit4's font.
    const GlyphFontChoice& GlyphFont() const { return canvasFont_; }
    const std::filesystem::path& SettingsPath() const { return services_.settingsPath; }
    // The field texts as the Create command reads them.
    CreateFields Fields() const;
    bool Busy() const { return turns_.Busy(); }
    bool CloseRequested() const { return turns_.CloseRequested(); }

    // CreateUi.
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string& presetName) override;
    void ShowMessage(const std::string& message) override;
    void SetProgress(int position) override;
    void MinimizeMainWindow() override;
    void RestoreMainWindow() override;
    void BringWindowToForeground(std::int32_t windowHandle) override;
    void Sleep(int milliseconds) override;

    // Handles the messages that are waiting; while a command runs, the
    // user's input to the window is dropped.
    void PumpMessages();

private:
    enum class Command { Create, HiddenCreate };
    class RunScope;
    class ConversionSide;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    HWND Control(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, RECT place,
                 HWND parent, int id, HFONT font);
    HWND Caption(HWND parent, const std::wstring& text, RECT place);
    HWND NumberBox(HWND parent, const std::wstring& text, RECT place, int id, bool filtered);
    void AddHint(HWND control, const std::wstring& hint);
    void FitWidth(HWND label, int width) const;
    void RunClickHandler(HWND box);
    void SetFace(const std::wstring& face);
    void SetEdit4Style(bool bold, bool italic);
    void ApplyEdit4Font();
    void ShowFaceName();
    void ShowFontLabel(const std::wstring& text);
    RimkitSettings CollectSettings() const;
    char32_t DecimalSeparator() const;
    // Runs a handler's body; an error that escapes it goes to the error box.
    void Guarded(const std::function<void()>& body);
    CreateResult RunCreate(Command command);
    GlyphSource& GlyphSourceForRun();
    bool IsInputForForm(const MSG& message) const;

    FormServices services_;
    HWND handle_ = nullptr;
    RimtextState state_;
    GlyphFontChoice canvasFont_;
    // The host CAD, for the settings file\'s ProgID.
    WindowHost host_;
    CommandTurns turns_;
    LOGFONTW edit4Font_{};
    HFONT edit4FontHandle_ = nullptr;
    HFONT formFont_ = nullptr;
    HFONT controlFont_ = nullptr;
    HFONT checkBox2Font_ = nullptr;
    std::unique_ptr<GlyphSource> glyphSource_;
    std::optional<GlyphFontChoice> glyphSourceFont_;
    HWND focused_ = nullptr;
    int handlerDepth_ = 0;
    bool closeAfterHandler_ = false;
};

}  // namespace rimtext
