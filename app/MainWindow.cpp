#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "app/AboutBox.h"
#include "app/FontDialog.h"
#include "app/Application.h"
#include "app/KeyFilter.h"
#include "app/UpDown.h"
#include "convert/TextConversion.h"
#include "base/UserError.h"
#include "create/WindowRules.h"
#include "platform/files/ExecutablePath.h"
#include "platform/files/FileLock.h"
#include "platform/files/OutputFile.h"
#include "platform/files/TextEncoding.h"

namespace rimtext {

namespace {

const QString kGothic = QStringLiteral("ＭＳ Ｐゴシック");
const QString kMincho = QStringLiteral("ＭＳ Ｐ明朝");
const QString kFontNamePrefix = QStringLiteral("FontName : ");
const QString kCreateButtonText = QString::fromUtf8(kCreateCaption);

constexpr int kClientWidth = 236;
constexpr int kClientHeight = 206;
constexpr int kEdit4FontPixels = 37;

QFont PixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name, QRect geometry, const QString& hint = {}) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setFont(PixelFont(kGothic, 12));
    if (!hint.isEmpty()) widget->setToolTip(hint);
    return widget;
}

QLineEdit* NumberBox(QWidget* parent, const char* name, QRect geometry, const QString& text, const QString& hint) {
    auto* edit = Named(new QLineEdit(text, parent), name, geometry, hint);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);  // input method closed
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

// Labels size themselves to their caption, as auto-sized labels do: the
// IPA faces run a pixel or two wider than the faces the form was drawn with.
void FitWidth(QLabel* label) {
    label->resize(std::max(label->width(), label->fontMetrics().horizontalAdvance(label->text()) + 1), label->height());
}

QLabel* Caption(QWidget* parent, const char* name, QRect geometry, const QString& text, const QString& hint = {}) {
    auto* label = Named(new QLabel(text, parent), name, geometry, hint);
    FitWidth(label);
    return label;
}

QFrame* Panel(QWidget* parent, const char* name, QRect geometry) {
    auto* panel = Named(new QFrame(parent), name, geometry);
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);  // raised inner, lowered outer bevel
    return panel;
}

// Check boxes with the classic 13-pixel box and a narrow gap, so that the
// captions fit the boxes' fixed widths.
class CompactCheckBoxStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return 13;
        case PM_CheckBoxLabelSpacing:
            return 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

std::filesystem::path PathOf(const QString& file) {
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

char32_t DecimalSeparator() {
    const QList<uint> separator = QLocale().decimalPoint().toUcs4();
    return separator.isEmpty() ? U'.' : static_cast<char32_t>(separator.front());
}

bool SameFont(const GlyphFontChoice& a, const GlyphFontChoice& b) {
    return a.face == b.face && a.bold == b.bold && a.italic == b.italic;
}

void DefaultMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Rimtext"), text, QMessageBox::Ok, parent);
    box.exec();
}

void DefaultError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QString::fromUtf8(ApplicationTitle()), text);
}

}  // namespace

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      host_(services_.host, services_.connectHost),
      keyFilter_(new NumericKeyFilter(this)) {
    if (services_.settingsPath.empty()) services_.settingsPath = DefaultSettingsPath();
    if (services_.executablePath.empty()) services_.executablePath = ExecutablePath();
    if (!services_.showMessage) services_.showMessage = DefaultMessage;
    if (!services_.showError) services_.showError = DefaultError;
    if (!services_.makeGlyphSource) {
        services_.makeGlyphSource = [](const GlyphFontChoice& font) -> std::unique_ptr<GlyphSource> {
            return OpenGlyphFont(font);
        };
    }
    if (!services_.chooseDxfFile) {
        services_.chooseDxfFile = [](TForm1& form, const QString& preset) -> std::optional<std::filesystem::path> {
            form.SaveDialog1->selectFile(preset);
            if (form.SaveDialog1->exec() != QDialog::Accepted) return std::nullopt;
            const QStringList files = form.SaveDialog1->selectedFiles();
            if (files.isEmpty()) return std::nullopt;
            return PathOf(files.front());
        };
    }
    if (!services_.chooseFont) {
        services_.chooseFont = [](TForm1& form, const QFont& initial) -> std::optional<QFont> {
            form.FontDialog1->setCurrentFont(initial);
            if (form.FontDialog1->exec() != QDialog::Accepted) return std::nullopt;
            return form.FontDialog1->selectedFont();
        };
    }

    CreateControls();
    FormCreate();
    AboutBox = new TAboutBox(this);
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Rimtext"));
    // Fixed single border, system menu and minimise only, always on top.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(PixelFont(kMincho, 96));  // the form's font; every control has its own
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    Edit4 = new QLineEdit(QStringLiteral("IJCAD"), this);
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Edit4->setGeometry(4, 146, 229, 45);
    Edit4->setFont(PixelFont(kMincho, kEdit4FontPixels));
    // The box takes no more than the lettering's line: what it holds is what
    // is lettered, and a longer paste or settings text is cut where it shows.
    Edit4->setMaxLength(static_cast<int>(kTextBoxCodeUnits));

    CheckBox1 = Named(new QCheckBox(QStringLiteral("DXFOUT"), this), "CheckBox1", {6, 106, 67, 17},
                      QStringLiteral("R12形式のDXFﾌｧｲﾙを作成"));
    Button2 = Named(new QPushButton(kCreateButtonText, this), "Button2", {79, 104, 49, 20},
                    QStringLiteral("DXFﾌｧｲﾙまたは IJCAD上に袋文字を作成"));
    Button3 = Named(new QPushButton(QStringLiteral("変換"), this), "Button3", {130, 103, 49, 21},
                    QStringLiteral("IJCAD上のTEXTを袋文字に変換"));
    Button1 = Named(new QPushButton(QStringLiteral("ﾌｫﾝﾄ"), this), "Button1", {180, 104, 49, 21},
                    QStringLiteral("TrueTypeﾌｫﾝﾄを変更"));

    Panel1 = Panel(this, "Panel1", {2, 2, 113, 97});
    Label6 = Caption(Panel1, "Label6", {11, 10, 45, 12}, QStringLiteral("文字高さ"), QStringLiteral("文字の高さ"));
    Label5 = Caption(Panel1, "Label5", {11, 32, 48, 12}, QStringLiteral("横幅係数"), QStringLiteral("文字の横幅係数"));
    Label7 = Caption(Panel1, "Label7", {11, 54, 48, 12}, QStringLiteral("傾斜角度"), QStringLiteral("文字の傾斜角度"));
    Label1 = Caption(Panel1, "Label1", {6, 76, 60, 12}, QStringLiteral("曲線分割数"),
                     QStringLiteral("曲線->直線変換の分割数"));
    Edit1 = NumberBox(Panel1, "Edit1", {68, 6, 39, 20}, QStringLiteral("200.0"),
                      QStringLiteral("\"A\"を基準、ﾏｲﾅｽで上下逆"));
    Edit2 = NumberBox(Panel1, "Edit2", {68, 28, 39, 20}, QStringLiteral("1.0"), QStringLiteral("ﾏｲﾅｽで左右逆"));
    Edit3 = NumberBox(Panel1, "Edit3", {68, 50, 39, 20}, QStringLiteral("0.0"), QStringLiteral("角度°"));
    Edit5 = NumberBox(Panel1, "Edit5", {68, 72, 25, 20}, QStringLiteral("5"), {});
    UpDown1 = Named(new TUpDown(Panel1), "UpDown1", {93, 72, 15, 20});
    UpDown1->SetBuddy(Edit5);
    UpDown1->SetRange(1, 10);
    UpDown1->SetPosition(5);

    ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1", {4, 194, 229, 9});
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // Right of the client area: out of the mouse's reach, on the Tab key's.
    Button4 = Named(new QPushButton(kCreateButtonText, this), "Button4", {242, 106, 45, 21});

    Panel2 = Panel(this, "Panel2", {118, 2, 111, 97});
    CheckBox2 = Named(new QCheckBox(QStringLiteral("ﾊｯﾁﾝｸﾞする"), Panel2), "CheckBox2", {8, 26, 89, 17},
                      QStringLiteral("ﾊｯﾁﾝｸﾞする"));
    CheckBox2->setFont(PixelFont(kGothic, 13));
    CheckBox3 = Named(new QCheckBox(QStringLiteral("輪郭線不要"), Panel2), "CheckBox3", {8, 6, 97, 17},
                      QStringLiteral("輪郭線を描かない"));
    Label2 = Caption(Panel2, "Label2", {34, 52, 22, 12}, QStringLiteral("ﾋﾟｯﾁ"));
    Edit6 = NumberBox(Panel2, "Edit6", {66, 48, 39, 20}, QStringLiteral("2.0"), QStringLiteral("ﾊｯﾁﾝｸﾞ線の間隔"));
    Label3 = Caption(Panel2, "Label3", {34, 74, 24, 12}, QStringLiteral("角度"));
    Edit7 = NumberBox(Panel2, "Edit7", {66, 70, 39, 20}, QStringLiteral("0"), QStringLiteral("ﾊｯﾁﾝｸﾞ線の角度"));
    Edit7->setEnabled(false);  // only carried to and from the settings file

    auto* checkBoxStyle = new CompactCheckBoxStyle;
    checkBoxStyle->setParent(this);
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3}) box->setStyle(checkBoxStyle);

    Label4 = Caption(this, "Label4", {4, 130, 62, 12}, kFontNamePrefix, QStringLiteral("TrueTypeﾌｫﾝﾄの名前"));

    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit6, Edit7}) edit->installEventFilter(keyFilter_);

    setTabOrder(Edit4, CheckBox1);
    setTabOrder(CheckBox1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button1);
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Edit5);
    setTabOrder(Edit5, Button4);
    setTabOrder(Button4, CheckBox2);
    setTabOrder(CheckBox2, CheckBox3);
    setTabOrder(CheckBox3, Edit6);
    setTabOrder(Edit6, Edit7);

    FontDialog1 = new TFontDialog(PixelFont(kGothic, 12), this);
    FontDialog1->setObjectName(QStringLiteral("FontDialog1"));

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilter(QStringLiteral("DXFファイル(*.DXF)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("DXF"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setSeparatorsCollapsible(false);
    About1 = PopupMenu1->addAction(QStringLiteral("バージョン情報"));
    About1->setObjectName(QStringLiteral("About1"));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    connect(About1, &QAction::triggered, this, [this] { Guarded([this] { About1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
    // toggled fires on every change of state, from the user or a program
    // step, and never when the state stays as it is.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox1Click(); }); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox2Click(); }); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox3Click(); }); });
}

void TForm1::Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        services_.showError(this, QString::fromStdString(HandlerErrorMessage(std::current_exception(), state_.Mode)));
    }
}

void TForm1::FormCreate() {
    state_.Mode = OutputMode::Cad;
    // The glyph font: 200 units high, default character set and pitch, no
    // face of its own yet; then the face and style of Edit4's font.
    canvasFont_ = GlyphFontChoice{};
    canvasFont_.face = Edit4->font().family().toStdString();
    canvasFont_.bold = Edit4->font().bold();
    canvasFont_.italic = Edit4->font().italic();
    Guarded([this] {
        SettingsFile file(services_.settingsPath);
        file.Load();
        ApplySettings(ReadRimkitSettings(file));
        host_.SetProgId(ReadHostProgId(file, kHostProgId));
        canvasFont_.face = Edit4->font().family().toStdString();
        ShowFaceName();
    });
}

void TForm1::ApplySettings(const RimkitSettings& s) {
    // Each check box's change runs its handler: the couplings and the mode
    // switch take effect as if the user had clicked.
    class FormTarget final : public RimkitSettingsTarget {
    public:
        explicit FormTarget(TForm1& form) : form_(form) {}
        void SetHeightText(const std::string& text) override { form_.Edit1->setText(QString::fromStdString(text)); }
        void SetWidthFactorText(const std::string& text) override {
            form_.Edit2->setText(QString::fromStdString(text));
        }
        void SetObliqueText(const std::string& text) override { form_.Edit3->setText(QString::fromStdString(text)); }
        void SetSubdivisions(std::int32_t position) override { form_.UpDown1->SetPosition(position); }
        void SetPitchText(const std::string& text) override { form_.Edit6->setText(QString::fromStdString(text)); }
        void SetHatchAngleText(const std::string& text) override { form_.Edit7->setText(QString::fromStdString(text)); }
        void SetNoOutline(bool ticked) override { form_.CheckBox3->setChecked(ticked); }
        void SetHatch(bool ticked) override { form_.CheckBox2->setChecked(ticked); }
        void SetDxfOut(bool ticked) override { form_.CheckBox1->setChecked(ticked); }
        void SetText(const std::string& text) override { form_.Edit4->setText(QString::fromStdString(text)); }
        void SetFace(const std::string& face) override { form_.SetFace(QString::fromStdString(face)); }

    private:
        TForm1& form_;
    };
    FormTarget target(*this);
    ApplyRimkitSettings(s, target);
}

RimkitSettings TForm1::CollectSettings() const {
    RimkitSettings s;
    s.TextH = Edit1->text().toStdString();
    s.TextW = Edit2->text().toStdString();
    s.TextO = Edit3->text().toStdString();
    s.TextB = UpDown1->Position();
    s.HatchP = Edit6->text().toStdString();
    s.HatchR = Edit7->text().toStdString();
    s.NoOutLine = CheckBox3->isChecked();
    s.Haatch = CheckBox2->isChecked();
    s.DxfOut = CheckBox1->isChecked();
    s.Text = Edit4->text().toStdString();
    s.Font = Edit4->font().family().toStdString();
    return s;
}

void TForm1::FormDestroy() {
    try {
        SettingsFile file(services_.settingsPath);
        file.Load();  // what else the file holds is written back unchanged
        WriteRimkitSettings(file, CollectSettings());
        WriteHostProgId(file, host_.ProgId());
        file.Save();
    } catch (const std::exception& error) {
        // The window is going away: the box stands on its own.
        services_.showError(nullptr, QString::fromStdString(UserMessageOf(error)));
    }
}

void TForm1::SetFace(const QString& face) {
    QFont font = Edit4->font();
    font.setFamily(face);
    Edit4->setFont(font);
}

void TForm1::ShowFaceName() {
    Label4->setText(kFontNamePrefix + Edit4->font().family());
    Label4->resize(62, Label4->height());
    FitWidth(Label4);
}

void TForm1::Button1Click() {
    const std::optional<QFont> chosen = services_.chooseFont(*this, Edit4->font());
    if (!chosen) return;
    TakeOverFont(*chosen);
}

void TForm1::TakeOverFont(const QFont& chosen) {
    // Face and style are taken over; Edit4 keeps its size and the glyph
    // font its height of 200.
    canvasFont_.face = chosen.family().toStdString();
    canvasFont_.bold = chosen.bold();
    canvasFont_.italic = chosen.italic();
    QFont font = Edit4->font();
    font.setBold(chosen.bold());
    font.setItalic(chosen.italic());
    font.setUnderline(chosen.underline());
    font.setStrikeOut(chosen.strikeOut());
    font.setFamily(chosen.family());
    font.setPixelSize(kEdit4FontPixels);
    Edit4->setFont(font);
    ShowFaceName();
}

void TForm1::Button2Click() {
    const CreateResult result = RunCreate(Command::Create);
    if (const std::optional<std::string> message = CreateEndMessage(result)) ShowMessage(*message);
}

void TForm1::Button3Click() {
    if (services_.convertText) {
        services_.convertText(*this);
        return;
    }
    // The window's side of the TEXT conversion: its boxes, the glyph font
    // and Edit4's font, the label, the question and the window state.
    class FormSide final : public ConversionWindow {
    public:
        explicit FormSide(TForm1& form) : form_(form) {}
        void SetHeightText(const std::string& text) override { form_.Edit1->setText(QString::fromStdString(text)); }
        void SetWidthFactorText(const std::string& text) override {
            form_.Edit2->setText(QString::fromStdString(text));
        }
        void SetObliqueText(const std::string& text) override { form_.Edit3->setText(QString::fromStdString(text)); }
        void SetText(const std::u16string& text) override { form_.Edit4->setText(QString::fromStdU16String(text)); }
        void SetFontLabel(const std::u16string& text) override {
            form_.Label4->setText(QString::fromStdU16String(text));
            form_.Label4->resize(62, form_.Label4->height());
            FitWidth(form_.Label4);
        }
        void SetFontStyle(bool bold, bool italic) override {
            QFont font = form_.Edit4->font();
            font.setBold(bold);
            font.setItalic(italic);
            form_.Edit4->setFont(font);
            form_.canvasFont_.bold = bold;
            form_.canvasFont_.italic = italic;
        }
        void SetFontFace(const std::u16string& face) override {
            QFont font = form_.Edit4->font();
            font.setFamily(QString::fromStdU16String(face));
            form_.Edit4->setFont(font);
            form_.canvasFont_.face = QString::fromStdU16String(face).toStdString();
        }
        bool AskYesNo(const std::string& message) override {
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Rimtext"), QString::fromUtf8(message),
                            QMessageBox::Yes | QMessageBox::No, &form_);
            return box.exec() == QMessageBox::Yes;
        }
        void MinimizeMainWindow() override { form_.MinimizeMainWindow(); }
        void RestoreMainWindow() override { form_.RestoreMainWindow(); }
        void BringWindowToForeground(std::int32_t handle) override { form_.BringWindowToForeground(handle); }
        std::optional<PlacementFont> FontForPlacement() override {
            return WindowPlacementFont(
                form_.Edit5->text().toStdString(), [this]() -> GlyphSource& { return form_.GlyphSourceForRun(); },
                form_.canvasFont_.face);
        }
        const CodePage* SystemCodePage() override { return &ShiftJis(); }
        void RunCreateCommand() override { form_.Button2Click(); }

    private:
        TForm1& form_;
    };
    FormSide side(*this);
    const ConversionOutcome outcome = RunTextConversion(state_, host_.Host(), side, DecimalSeparator());
    const std::string message = WindowConversionMessage(outcome);
    if (!message.empty()) ShowMessage(message);
}

// The hidden variant says nothing after its run, whichever way it ends.
void TForm1::Button4Click() { RunCreate(Command::HiddenCreate); }

void TForm1::CheckBox1Click() {
    state_.Mode = ModeOfDxfBox(CheckBox1->isChecked());
    Button2->setText(QString::fromUtf8(CreateButtonCaption(state_.Mode)));
}

void TForm1::CheckBox2Click() {
    if (const std::optional<bool> noOutline = NoOutlineBoxAfterHatchClick(CheckBox2->isChecked()))
        CheckBox3->setChecked(*noOutline);
}

void TForm1::CheckBox3Click() {
    if (const std::optional<bool> hatch = HatchBoxAfterNoOutlineClick(CheckBox3->isChecked()))
        CheckBox2->setChecked(*hatch);
}

void TForm1::About1Click() { AboutBox->exec(); }

CreateFields TForm1::Fields() const {
    CreateFields fields;
    fields.height = Edit1->text().toStdString();
    fields.widthFactor = Edit2->text().toStdString();
    fields.oblique = Edit3->text().toStdString();
    fields.subdivisions = Edit5->text().toStdString();
    fields.text = Edit4->text().toStdU16String();
    fields.pitch = Edit6->text().toStdString();
    fields.hatch = CheckBox2->isChecked();
    fields.noOutline = CheckBox3->isChecked();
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

namespace {

// Marks the window busy for one command: input to it is dropped while the
// progress bar repaints, and a close asked for meanwhile waits for the end.
class BusyScope {
public:
    BusyScope(TForm1& form, CommandTurns& turns) : form_(form), turns_(turns) {
        turns_.Begin();
        qApp->installEventFilter(&form_);
    }
    ~BusyScope() {
        qApp->removeEventFilter(&form_);
        if (turns_.End()) QTimer::singleShot(0, &form_, &QWidget::close);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TForm1& form_;
    CommandTurns& turns_;
};

bool IsInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (turns_.Busy() && IsInputEvent(event->type())) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) return true;
    }
    return QWidget::eventFilter(watched, event);
}

CreateResult TForm1::RunCreate(Command command) {
    if (turns_.Busy()) return CreateResult{};
    const CreateFields fields = Fields();
    const NumberFormat format{DecimalSeparator()};
    GlyphSource& glyphs = GlyphSourceForRun();
    CreateEnvironment environment(glyphs, host_.Host(), *this);
    environment.icadProbe = &icadProbe_;
    environment.executablePath = services_.executablePath;
    if (!state_.DxfMode())
        environment.cadModeFile = ProgramFilePath(services_.executablePath, ".dxf", UserFolder::Runtime);
    environment.faceName = canvasFont_.face;
    environment.openOutput = OpenOutputFile;
    environment.codePage = &ShiftJis();
    environment.lockCadFile = TakeExclusiveFileLock;
    BusyScope busy(*this, turns_);
    if (command == Command::Create) return RunCreateCommand(state_, fields, format, environment);
    return RunHiddenCreateCommand(state_, fields, format, environment);
}

std::optional<std::filesystem::path> TForm1::ChooseDxfFile(const std::u16string& presetName) {
    QString preset = QString::fromStdU16String(presetName);
    // A slash would make the preset a folder path: the name is offered as
    // one file name.
    preset.replace(QLatin1Char('/'), QLatin1Char('_'));
    preset.remove(QChar(0));
    return services_.chooseDxfFile(*this, preset);
}

void TForm1::ShowMessage(const std::string& message) { services_.showMessage(this, QString::fromUtf8(message)); }

void TForm1::SetProgress(int position) {
    ProgressBar1->setValue(position);
    // Lets the bar repaint during a long run; input stays blocked.
    QCoreApplication::processEvents();
}

void TForm1::MinimizeMainWindow() {
    showMinimized();
    QCoreApplication::processEvents();
}

void TForm1::RestoreMainWindow() {
    showNormal();
    activateWindow();
    QCoreApplication::processEvents();
}

void TForm1::Sleep(int milliseconds) {
    // Waits without freezing the window's painting.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!turns_.MayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        Edit4->setFocus();
    }
    QWidget::showEvent(event);
}

}  // namespace rimtext
