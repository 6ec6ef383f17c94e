#pragma once
// The main window: every parameter of the lettering lives in its controls.
// Handlers keep the controls consistent, run the Create command and read
// and write the settings file.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"
#include "create/CreateCommand.h"
#include "host/HostCad.h"
#include "create/RimtextState.h"
#include "create/WindowRules.h"
#include "platform/fonts/GlyphFont.h"
#include "platform/linux/hostlink/IcadProbe.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace rimtext {

class NumericKeyFilter;
class TAboutBox;
class TFontDialog;
class TForm1;
class TUpDown;

// What the window needs from its surroundings. Every member has a working
// default; tests answer the dialogs themselves.
struct FormServices {
    // Empty: the executable's path with ".ini".
    std::filesystem::path settingsPath;
    // Empty: the running executable.
    std::filesystem::path executablePath;
    // The DXF save dialog; nullopt when cancelled.
    std::function<std::optional<std::filesystem::path>(TForm1&, const QString& preset)> chooseDxfFile;
    // The font dialog loaded with `initial`; nullopt when cancelled.
    std::function<std::optional<QFont>(TForm1&, const QFont& initial)> chooseFont;
    // The program's own message box ("Rimtext", no icon).
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // The application's standard error box.
    std::function<void(QWidget* parent, const QString& text)> showError;
    std::function<std::unique_ptr<GlyphSource>(const GlyphFontChoice&)> makeGlyphSource;
    // The host CAD; null: the one connectHost gives for the settings
    // file's ProgID, else a host that is never running.
    HostConnector* host = nullptr;
    std::function<std::unique_ptr<HostConnector>(const std::string& progId)> connectHost;
    // Button3Click's TEXT conversion; empty: the host is asked for and its
    // absence reported.
    std::function<void(TForm1&)> convertText;
};

class TForm1 final : public QWidget, public CreateUi {
    Q_OBJECT
public:
    explicit TForm1(FormServices services = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, named as in the form.
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    TUpDown* UpDown1;
    QFrame* Panel1;
    QFrame* Panel2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QProgressBar* ProgressBar1;
    TFontDialog* FontDialog1;
    QFileDialog* SaveDialog1;
    QMenu* PopupMenu1;
    QAction* About1;
    QAction* N1;
    TAboutBox* AboutBox;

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
    // (the font dialog's and the TEXT conversion's way to change the face).
    void TakeOverFont(const QFont& chosen);

    RimtextState& State() { return state_; }
    // The glyph font of the canvas: face and style of Edit4's font.
    const GlyphFontChoice& GlyphFont() const { return canvasFont_; }
    const std::filesystem::path& SettingsPath() const { return services_.settingsPath; }
    // The field texts as the Create command reads them.
    CreateFields Fields() const;
    // True while a command runs; input to the window is dropped meanwhile.
    bool Busy() const { return turns_.Busy(); }
    // A close that arrived while busy; it is carried out when the run ends.
    bool CloseRequested() const { return turns_.CloseRequested(); }

    // CreateUi.
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string& presetName) override;
    void ShowMessage(const std::string& message) override;
    void SetProgress(int position) override;
    void MinimizeMainWindow() override;
    void RestoreMainWindow() override;
    void Sleep(int milliseconds) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Command { Create, HiddenCreate };

    void CreateControls();
    void ApplySettings(const RimkitSettings& settings);
    RimkitSettings CollectSettings() const;
    void SetFace(const QString& face);
    void ShowFaceName();
    // Runs a handler's body; an error that escapes it goes to the error box.
    void Guarded(const std::function<void()>& body);
    CreateResult RunCreate(Command command);
    GlyphSource& GlyphSourceForRun();

    FormServices services_;
    RimtextState state_;
    GlyphFontChoice canvasFont_;
    DesktopIcadProbe icadProbe_;
    // The host CAD, for the settings file\'s ProgID.
    WindowHost host_;
    NumericKeyFilter* keyFilter_;
    std::unique_ptr<GlyphSource> glyphSource_;
    std::optional<GlyphFontChoice> glyphSourceFont_;
    CommandTurns turns_;
    bool centred_ = false;
};

}  // namespace rimtext
