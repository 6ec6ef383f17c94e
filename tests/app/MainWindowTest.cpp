#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QStyle>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/FontDialog.h"
#include "app/KeyFilter.h"
#include "app/MainWindow.h"
#include "app/ProgramPicture.h"
#include "app/UpDown.h"
#include "platform/fonts/GlyphFont.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::EzdxfAuditErrors;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

QApplication& TestApplication() {
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_window_tests";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);  // lives for the whole test run
        SetUpApplication(*app);
        return app;
    }();
    return *application;
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// A window on a settings file of its own, with the dialogs answered here.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }

    std::filesystem::path SettingsPath() const { return dir_ / "rimtext.ini"; }

    std::unique_ptr<TForm1> Open(std::filesystem::path settingsPath = {}) {
        FormServices services;
        services.settingsPath = settingsPath.empty() ? SettingsPath() : settingsPath;
        services.executablePath = dir_ / "rimtext";
        services.chooseDxfFile = [this](TForm1&, const QString& preset) {
            presets.push_back(preset);
            return dxfAnswer;
        };
        services.chooseFont = [this](TForm1&, const QFont& initial) {
            fontsOffered.push_back(initial);
            return fontAnswer;
        };
        services.showMessage = [this](QWidget*, const QString& text) { messages.push_back(text); };
        services.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
        return std::make_unique<TForm1>(std::move(services));
    }

    TempDir dir_;
    std::optional<std::filesystem::path> dxfAnswer;
    std::optional<QFont> fontAnswer;
    std::vector<QString> presets;
    std::vector<QFont> fontsOffered;
    std::vector<QString> messages;
    std::vector<QString> errors;
};

// ---- The form as laid out --------------------------------------------------

struct ControlCase {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption;  // text of a box, label, button or check box; null: none
    const char* hint;
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

QString CaptionOf(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

class ControlTableTest : public WindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTableTest, StandsWhereTheFormPutsIt) {
    const ControlCase& c = GetParam();
    auto form = Open();
    auto* widget = form->findChild<QWidget*>(Q(c.name));
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->parentWidget()->objectName(), Q(c.parent));
    if (!qobject_cast<QLabel*>(widget)) {
        EXPECT_EQ(widget->geometry(), c.geometry);
    } else {
        // Labels grow with their caption.
        EXPECT_EQ(widget->pos(), c.geometry.topLeft());
        EXPECT_EQ(widget->height(), c.geometry.height());
        EXPECT_GE(widget->width(), c.geometry.width());
        if (QByteArrayView(c.name) != "Label4") {
            EXPECT_LE(widget->width(), c.geometry.width() + 4);
        }
    }
    if (c.caption) {
        EXPECT_EQ(CaptionOf(widget), Q(c.caption));
    }
    EXPECT_EQ(widget->toolTip(), Q(c.hint));
}

// Captions of the boxes are those after a first start (defaults of the
// settings file).
INSTANTIATE_TEST_SUITE_P(
    Form, ControlTableTest,
    ::testing::Values(ControlCase{"Edit4", "Form1", {4, 146, 229, 45}, "AutoCAD", ""},
                      ControlCase{"CheckBox1", "Form1", {6, 106, 67, 17}, "DXFOUT", "R12形式のDXFﾌｧｲﾙを作成"},
                      ControlCase{"Button2", "Form1", {79, 104, 49, 20}, "作成", "DXFﾌｧｲﾙまたは IJCAD上に袋文字を作成"},
                      ControlCase{"Button3", "Form1", {130, 103, 49, 21}, "変換", "IJCAD上のTEXTを袋文字に変換"},
                      ControlCase{"Button1", "Form1", {180, 104, 49, 21}, "ﾌｫﾝﾄ", "TrueTypeﾌｫﾝﾄを変更"},
                      ControlCase{"Panel1", "Form1", {2, 2, 113, 97}, nullptr, ""},
                      ControlCase{"ProgressBar1", "Form1", {4, 194, 229, 9}, nullptr, ""},
                      ControlCase{"Button4", "Form1", {242, 106, 45, 21}, "作成", ""},
                      ControlCase{"Panel2", "Form1", {118, 2, 111, 97}, nullptr, ""},
                      ControlCase{"Label4", "Form1", {4, 130, 62, 12}, "FontName : ＭＳ Ｐ明朝", "TrueTypeﾌｫﾝﾄの名前"},
                      ControlCase{"Label6", "Panel1", {11, 10, 45, 12}, "文字高さ", "文字の高さ"},
                      ControlCase{"Label5", "Panel1", {11, 32, 48, 12}, "横幅係数", "文字の横幅係数"},
                      ControlCase{"Label7", "Panel1", {11, 54, 48, 12}, "傾斜角度", "文字の傾斜角度"},
                      ControlCase{"Label1", "Panel1", {6, 76, 60, 12}, "曲線分割数", "曲線->直線変換の分割数"},
                      ControlCase{"Edit1", "Panel1", {68, 6, 39, 20}, "200.0", "\"A\"を基準、ﾏｲﾅｽで上下逆"},
                      ControlCase{"Edit2", "Panel1", {68, 28, 39, 20}, "1.0", "ﾏｲﾅｽで左右逆"},
                      ControlCase{"Edit3", "Panel1", {68, 50, 39, 20}, "0.0", "角度°"},
                      ControlCase{"Edit5", "Panel1", {68, 72, 25, 20}, "5", ""},
                      ControlCase{"UpDown1", "Panel1", {93, 72, 15, 20}, nullptr, ""},
                      ControlCase{"CheckBox2", "Panel2", {8, 26, 89, 17}, "ﾊｯﾁﾝｸﾞする", "ﾊｯﾁﾝｸﾞする"},
                      ControlCase{"CheckBox3", "Panel2", {8, 6, 97, 17}, "輪郭線不要", "輪郭線を描かない"},
                      ControlCase{"Label2", "Panel2", {34, 52, 22, 12}, "ﾋﾟｯﾁ", ""},
                      ControlCase{"Edit6", "Panel2", {66, 48, 39, 20}, "2.0", "ﾊｯﾁﾝｸﾞ線の間隔"},
                      ControlCase{"Label3", "Panel2", {34, 74, 24, 12}, "角度", ""},
                      ControlCase{"Edit7", "Panel2", {66, 70, 39, 20}, "0.0", "ﾊｯﾁﾝｸﾞ線の角度"}),
    [](const ::testing::TestParamInfo<ControlCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, WindowIsSmallFixedAndOnTop) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), Q("Rimtext"));
    EXPECT_EQ(form->minimumSize(), QSize(236, 206));
    EXPECT_EQ(form->maximumSize(), QSize(236, 206));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->Edit7->isEnabled());
    EXPECT_EQ(form->Edit4->font().pixelSize(), 37);
    EXPECT_EQ(form->Edit1->font().pixelSize(), 12);
    EXPECT_EQ(form->CheckBox2->font().pixelSize(), 13);
    EXPECT_EQ(form->Edit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(form->UpDown1->Minimum(), 1);
    EXPECT_EQ(form->UpDown1->Maximum(), 10);
    // The Button4 lies beyond the client area's right edge.
    EXPECT_GE(form->Button4->x(), form->width());
}

TEST_F(WindowTest, JapaneseCaptionsHaveGlyphsInTheirFonts) {
    auto form = Open();
    for (QWidget* widget : {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->CheckBox2),
                            static_cast<QWidget*>(form->Button1), static_cast<QWidget*>(form->Edit4)}) {
        const QString caption = CaptionOf(widget);
        const QFontMetrics metrics(widget->font());
        for (QChar c : caption)
            EXPECT_TRUE(metrics.inFontUcs4(c.unicode()))
                << widget->objectName().toStdString() << ": U+" << std::hex << static_cast<unsigned>(c.unicode());
        // The alias file maps the Windows faces to the IPA faces.
        EXPECT_TRUE(QFontInfo(widget->font()).family().startsWith(Q("IPA")))
            << widget->objectName().toStdString() << ": " << QFontInfo(widget->font()).family().toStdString();
    }
}

TEST_F(WindowTest, TabOrderRunsAsTheFormSays) {
    auto form = Open();
    const std::vector<QWidget*> expected = {
        form->Edit4, form->CheckBox1, form->Button2, form->Button3,   form->Button1,   form->Edit1, form->Edit2,
        form->Edit3, form->Edit5,     form->Button4, form->CheckBox2, form->CheckBox3, form->Edit6, form->Edit7};
    std::vector<QWidget*> chain;
    QWidget* at = form->Edit4;
    do {
        if (std::find(expected.begin(), expected.end(), at) != expected.end()) chain.push_back(at);
        at = at->nextInFocusChain();
    } while (at != form->Edit4 && chain.size() < 50);
    ASSERT_EQ(chain.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(chain[i], expected[i]) << i << ": " << chain[i]->objectName().toStdString();
}

TEST_F(WindowTest, TabReachesTheHiddenButton) {
    auto form = Open();
    form->show();
    QApplication::setActiveWindow(form.get());
    form->Edit5->setFocus();
    QTest::keyClick(form->Edit5, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button4);
}

TEST_F(WindowTest, PopupMenuHoldsAboutAndASeparator) {
    auto form = Open();
    const QList<QAction*> actions = form->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], form->About1);
    EXPECT_EQ(form->About1->text(), Q("バージョン情報"));
    EXPECT_EQ(actions[1], form->N1);
    EXPECT_TRUE(form->N1->isSeparator());
    EXPECT_EQ(form->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(WindowTest, AboutBoxShowsModallyAndClosesWithOk) {
    auto form = Open();
    TAboutBox* box = form->AboutBox;
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), Q("バージョン情報"));
    EXPECT_EQ(box->size(), QSize(244, 144));
    EXPECT_EQ(box->ProductName->text(), Q("Rimtext for BricsCAD V23"));
    EXPECT_EQ(box->Version->text(), Q("Ver.1.30 (Builed 2023.02.12)"));
    EXPECT_EQ(box->Version->pos(), QPoint(48, 26));
    EXPECT_GE(box->Version->width(), box->Version->fontMetrics().horizontalAdvance(box->Version->text()));
    EXPECT_EQ(box->OKButton->geometry(), QRect(83, 113, 75, 25));
    EXPECT_TRUE(box->OKButton->isDefault());
    EXPECT_EQ(box->ProgramIcon->geometry(), QRect(8, 8, 34, 30));
    bool wasModal = false;
    QTimer::singleShot(0, box, [&] {
        wasModal = box->isVisible() && box->isModal();
        box->OKButton->click();
    });
    form->About1->trigger();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(errors.empty());
}

TEST(ProgramPictureTest, Is32By33AndNotBlank) {
    TestApplication();
    const QImage picture = ProgramPicture();
    EXPECT_EQ(picture.size(), QSize(32, 33));
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) opaque += qAlpha(picture.pixel(x, y)) > 0;
    EXPECT_GT(opaque, 32 * 33 / 2);
}

// ---- The numeric key filter ------------------------------------------------

struct KeyCase {
    const char* name;
    std::vector<std::pair<Qt::Key, QString>> keys;  // key and the text it types
    const char* expected;                           // starting from "12", cursor at the end
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyFilterTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFilterTest, TypedCharactersAreFiltered) {
    TestApplication();
    QLineEdit edit(QStringLiteral("12"));
    NumericKeyFilter filter;
    edit.installEventFilter(&filter);
    edit.setCursorPosition(2);
    for (const auto& [key, text] : GetParam().keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), Q(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFilterTest,
    ::testing::Values(
        KeyCase{"Digit", {{Qt::Key_7, "7"}}, "127"}, KeyCase{"FullStop", {{Qt::Key_Period, "."}}, "12."},
        KeyCase{"HyphenMinus", {{Qt::Key_Minus, "-"}}, "12-"}, KeyCase{"Backspace", {{Qt::Key_Backspace, "\b"}}, "1"},
        KeyCase{"Letter", {{Qt::Key_A, "a"}}, "12"}, KeyCase{"CapitalLetter", {{Qt::Key_E, "E"}}, "12"},
        KeyCase{"Plus", {{Qt::Key_Plus, "+"}}, "12"}, KeyCase{"Comma", {{Qt::Key_Comma, ","}}, "12"},
        KeyCase{"Space", {{Qt::Key_Space, " "}}, "12"}, KeyCase{"FullWidthDigit", {{Qt::Key_unknown, Q("１")}}, "12"},
        KeyCase{"Slash", {{Qt::Key_Slash, "/"}}, "12"},
        KeyCase{"NotCheckedAsANumber", {{Qt::Key_Minus, "-"}, {Qt::Key_Period, "."}, {Qt::Key_Period, "."}}, "12-.."},
        KeyCase{"ArrowsStillMove", {{Qt::Key_Left, ""}, {Qt::Key_Left, ""}, {Qt::Key_Minus, "-"}}, "-12"},
        KeyCase{"DeleteStillDeletes", {{Qt::Key_Home, ""}, {Qt::Key_Delete, "\x7f"}}, "2"},
        KeyCase{"MixedText", {{Qt::Key_unknown, "3x4"}}, "1234"}),
    [](const ::testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, FilterSitsOnTheFiveNumberBoxesOnly) {
    auto form = Open();
    for (QLineEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit6, form->Edit7}) {
        edit->setEnabled(true);
        edit->setText(QStringLiteral("1"));
        edit->setCursorPosition(1);
        QTest::keyClicks(edit, QStringLiteral("a2,"));
        EXPECT_EQ(edit->text(), QStringLiteral("12")) << edit->objectName().toStdString();
    }
    form->Edit5->setText(QString());
    QTest::keyClicks(form->Edit5, QStringLiteral("a3"));
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("a3"));
    form->Edit4->setText(QString());
    QTest::keyClicks(form->Edit4, QStringLiteral("Ab 1"));
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("Ab 1"));
}

TEST_F(WindowTest, ShortcutsStillWorkInTheNumberBoxes) {
    auto form = Open();
    form->Edit1->setText(QStringLiteral("200.0"));
    QTest::keyClick(form->Edit1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->Edit1->selectedText(), QStringLiteral("200.0"));
    QTest::keyClick(form->Edit1, Qt::Key_5);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("5"));
}

// ---- The up-down control ---------------------------------------------------

TEST_F(WindowTest, UpDownMovesWithinOneToTen) {
    auto form = Open();
    form->UpDown1->SetPosition(9);
    form->UpDown1->UpButton()->click();
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("10"));
    form->UpDown1->UpButton()->click();
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("10"));
    form->UpDown1->SetPosition(2);
    QTest::keyClick(form->Edit5, Qt::Key_Down);
    QTest::keyClick(form->Edit5, Qt::Key_Down);
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("1"));
    // A typed number is where the next step starts.
    form->Edit5->setText(QStringLiteral("7"));
    form->UpDown1->UpButton()->click();
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("8"));
}

// ---- Check box couplings and the mode switch -------------------------------

struct CouplingCase {
    const char* name;
    bool hatchBefore, noOutlineBefore;
    const char* click;  // the box the user clicks
    bool hatchAfter, noOutlineAfter;
};

void PrintTo(const CouplingCase& c, std::ostream* out) { *out << c.name; }

class CouplingTest : public WindowTest, public ::testing::WithParamInterface<CouplingCase> {};

TEST_P(CouplingTest, HatchBoxesStayConsistent) {
    const CouplingCase& c = GetParam();
    auto form = Open();
    form->CheckBox2->setChecked(c.hatchBefore);
    form->CheckBox3->setChecked(c.noOutlineBefore);
    form->findChild<QCheckBox*>(Q(c.click))->click();
    EXPECT_EQ(form->CheckBox2->isChecked(), c.hatchAfter);
    EXPECT_EQ(form->CheckBox3->isChecked(), c.noOutlineAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, CouplingTest,
    ::testing::Values(CouplingCase{"TickNoOutlineTicksHatch", false, false, "CheckBox3", true, true},
                      CouplingCase{"UntickHatchUnticksNoOutline", true, true, "CheckBox2", false, false},
                      CouplingCase{"TickHatchAlone", false, false, "CheckBox2", true, false},
                      CouplingCase{"UntickNoOutlineKeepsHatch", true, true, "CheckBox3", true, false}),
    [](const ::testing::TestParamInfo<CouplingCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, CouplingAlsoRunsForProgramSteps) {
    auto form = Open();
    form->CheckBox3->setChecked(true);
    EXPECT_TRUE(form->CheckBox2->isChecked());
    form->CheckBox2->setChecked(false);
    EXPECT_FALSE(form->CheckBox3->isChecked());
}

TEST_F(WindowTest, DxfOutSwitchesTheMode) {
    auto form = Open();
    EXPECT_TRUE(form->State().CadMode());
    EXPECT_FALSE(form->State().DxfMode());
    form->CheckBox1->click();
    EXPECT_EQ(form->Button2->text(), Q("DXF"));
    EXPECT_TRUE(form->State().DxfMode());
    EXPECT_FALSE(form->State().CadMode());
    form->CheckBox1->click();
    EXPECT_EQ(form->Button2->text(), Q("作成"));
    EXPECT_FALSE(form->State().DxfMode());
    EXPECT_TRUE(form->State().CadMode());
}

// ---- Settings at start-up and shut-down -------------------------------------

struct StartCase {
    const char* name;
    const char* body;  // lines of the Rimkit section
    bool noOutline, hatch, dxf;
    const char* edit5;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartSettingsTest : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartSettingsTest, OpensAsTheFileSays) {
    const StartCase& c = GetParam();
    WriteFileBytes(SettingsPath(), std::string("[Rimkit]\n") + c.body);
    auto form = Open();
    EXPECT_EQ(form->CheckBox3->isChecked(), c.noOutline);
    EXPECT_EQ(form->CheckBox2->isChecked(), c.hatch);
    EXPECT_EQ(form->CheckBox1->isChecked(), c.dxf);
    EXPECT_EQ(form->State().DxfMode(), c.dxf);
    EXPECT_EQ(form->State().CadMode(), !c.dxf);
    EXPECT_EQ(form->Button2->text(), c.dxf ? Q("DXF") : Q("作成"));
    EXPECT_EQ(form->Edit5->text(), Q(c.edit5));
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartSettingsTest,
    ::testing::Values(StartCase{"NoOutlineWithoutHatch", "NoOutLine=1\nHaatch=0\n", false, false, false, "5"},
                      StartCase{"NoOutlineWithHatch", "NoOutLine=1\nHaatch=1\n", true, true, false, "5"},
                      StartCase{"HatchOnly", "NoOutLine=0\nHaatch=1\n", false, true, false, "5"},
                      StartCase{"DxfOut", "DxfOut=1\n", false, false, true, "5"},
                      StartCase{"DxfOutTwo", "DxfOut=2\n", false, false, true, "5"},
                      StartCase{"DxfOutYes", "DxfOut=yes\n", false, false, false, "5"},
                      StartCase{"TextBHex", "TextB=0x0A\n", false, false, false, "10"},
                      StartCase{"TextBBad", "TextB=abc\n", false, false, false, "5"},
                      StartCase{"TextBBelowRange", "TextB=0\n", false, false, false, "1"},
                      StartCase{"TextBAboveRange", "TextB=99\n", false, false, false, "10"}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, FirstStartShowsDefaultsAndCloseWritesThem) {
    {
        auto form = Open();
        EXPECT_EQ(form->Edit1->text(), Q("200.0"));
        EXPECT_EQ(form->Edit2->text(), Q("1.0"));
        EXPECT_EQ(form->Edit3->text(), Q("0.0"));
        EXPECT_EQ(form->Edit5->text(), Q("5"));
        EXPECT_EQ(form->Edit6->text(), Q("2.0"));
        EXPECT_EQ(form->Edit7->text(), Q("0.0"));
        EXPECT_EQ(form->Edit4->text(), Q("AutoCAD"));
        EXPECT_EQ(form->Edit4->font().family(), Q("ＭＳ Ｐ明朝"));
        EXPECT_EQ(form->GlyphFont().face, "ＭＳ Ｐ明朝");
        EXPECT_EQ(form->Label4->text(), Q("FontName : ＭＳ Ｐ明朝"));
        EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    }
    EXPECT_EQ(ReadFileBytes(SettingsPath()),
              "[Rimkit]\nTextH=200.0\nTextW=1.0\nTextO=0.0\nTextB=5\nHatchP=2.0\nHatchR=0.0\n"
              "NoOutLine=0\nHaatch=0\nDxfOut=0\nText=AutoCAD\nFont=ＭＳ Ｐ明朝\n\n\n"
              "[Host]\nProgID=BricscadApp.AcadApplication\n");
    EXPECT_TRUE(errors.empty());
    // Saved again, the file stays as it is.
    const std::string first = ReadFileBytes(SettingsPath());
    Open().reset();
    EXPECT_EQ(ReadFileBytes(SettingsPath()), first);
}

TEST_F(WindowTest, WhatTheUserEnteredSurvivesARestart) {
    {
        auto form = Open();
        form->Edit1->setText(Q("abc"));
        form->Edit7->setText(Q("45"));
        form->Edit4->setText(Q(" 袋文字「Ａ」 "));
        form->Edit5->setText(Q("8"));
        form->CheckBox3->setChecked(true);
        form->CheckBox1->setChecked(true);
        fontAnswer = QFont(Q("IPAGothic"));
        fontAnswer->setBold(true);
        form->Button1Click();
    }
    auto form = Open();
    EXPECT_EQ(form->Edit1->text(), Q("abc"));
    EXPECT_EQ(form->Edit7->text(), Q("45"));
    EXPECT_EQ(form->Edit4->text(), Q(" 袋文字「Ａ」 "));
    EXPECT_EQ(form->Edit5->text(), Q("8"));
    EXPECT_TRUE(form->CheckBox3->isChecked());
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_TRUE(form->State().DxfMode());
    // The face survives, the bold style does not.
    EXPECT_EQ(form->Edit4->font().family(), Q("IPAGothic"));
    EXPECT_FALSE(form->Edit4->font().bold());
    EXPECT_EQ(form->GlyphFont().face, "IPAGothic");
    EXPECT_FALSE(form->GlyphFont().bold);
    EXPECT_EQ(form->Label4->text(), Q("FontName : IPAGothic"));
}

TEST_F(WindowTest, EmptyFontKeepsTheFormsFace) {
    WriteFileBytes(SettingsPath(), "[Rimkit]\nFont=\n");
    {
        auto form = Open();
        EXPECT_EQ(form->Edit4->font().family(), Q("ＭＳ Ｐ明朝"));
    }
    EXPECT_NE(ReadFileBytes(SettingsPath()).find("Font=ＭＳ Ｐ明朝\n"), std::string::npos);
}

TEST_F(WindowTest, UnwritableFolderIsReportedAndTheWindowStillCloses) {
    WriteFileBytes(dir_ / "file", "x");
    const std::filesystem::path path = dir_ / "file" / "rimtext.ini";
    { auto form = Open(path); }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QString::fromStdString(path.string()) + Q(" に書き込めません")))
        << errors[0].toStdString();
}

// ---- The font dialog -------------------------------------------------------

TEST_F(WindowTest, FontDialogTakesOverFaceAndStyleOnly) {
    auto form = Open();
    QFont chosen(Q("IPAPGothic"));
    chosen.setPointSize(72);
    chosen.setBold(true);
    fontAnswer = chosen;
    form->Button1->click();
    ASSERT_EQ(fontsOffered.size(), 1u);
    EXPECT_EQ(fontsOffered[0].family(), Q("ＭＳ Ｐ明朝"));
    EXPECT_EQ(fontsOffered[0].pixelSize(), 37);
    EXPECT_EQ(form->GlyphFont().face, "IPAPGothic");
    EXPECT_TRUE(form->GlyphFont().bold);
    EXPECT_FALSE(form->GlyphFont().italic);
    EXPECT_EQ(form->Edit4->font().family(), Q("IPAPGothic"));
    EXPECT_TRUE(form->Edit4->font().bold());
    EXPECT_EQ(form->Edit4->font().pixelSize(), 37);
    EXPECT_EQ(form->Label4->text(), Q("FontName : IPAPGothic"));
}

TEST_F(WindowTest, CancelledFontDialogChangesNothing) {
    auto form = Open();
    fontAnswer.reset();
    form->Button1->click();
    EXPECT_EQ(form->GlyphFont().face, "ＭＳ Ｐ明朝");
    EXPECT_EQ(form->Edit4->font().family(), Q("ＭＳ Ｐ明朝"));
    EXPECT_EQ(form->Label4->text(), Q("FontName : ＭＳ Ｐ明朝"));
}

// ---- The Create command from the window -----------------------------------

TEST_F(WindowTest, DxfModeRunWritesAFileEzdxfReads) {
    auto form = Open();
    form->CheckBox1->click();
    form->Edit4->setText(Q("Ab袋"));
    form->CheckBox2->setChecked(true);
    dxfAnswer = dir_ / "chosen.DXF";
    QSignalSpy progress(form->ProgressBar1, &QProgressBar::valueChanged);
    form->Button2->click();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0], Q("Ab袋.DXF"));
    ASSERT_TRUE(std::filesystem::exists(dir_ / "chosen.DXF"));
    EXPECT_EQ(EzdxfAuditErrors(dir_ / "chosen.DXF"), "");
    const std::string dxf = ReadFileBytes(dir_ / "chosen.DXF");
    // Outlines and, with hatching on, hatch lines of their own.
    EXPECT_GT(test::CountDxfEntities(dxf, "POLYLINE"), 0u);
    EXPECT_GT(test::CountDxfEntities(dxf, "LINE"), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Q("DXFﾌｧｲﾙを作成しました. "));
    // The bar moved once per character, reached 100 and went back to 0.
    std::vector<int> values;
    for (const QList<QVariant>& call : progress) values.push_back(call[0].toInt());
    EXPECT_EQ(values, (std::vector<int>{33, 66, 99, 100, 0}));
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_FALSE(form->Busy());
}

TEST_F(WindowTest, CancelledSaveDialogWritesNothing) {
    auto form = Open();
    form->CheckBox1->click();
    dxfAnswer.reset();
    form->Button2->click();
    EXPECT_EQ(presets.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 0);
}

TEST_F(WindowTest, PresetNameIsOneFileName) {
    auto form = Open();
    form->CheckBox1->click();
    form->Edit4->setText(Q("1/2"));
    form->Button2->click();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0], Q("1_2.DXF"));
}

TEST_F(WindowTest, ErrorInAHandlerIsShownAndTheWindowGoesOn) {
    auto form = Open();
    form->CheckBox1->click();
    form->Edit1->setText(Q("abc"));
    dxfAnswer = dir_ / "x.DXF";
    form->Button2->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(Q("文字高さ"))) << errors[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.DXF"));
    EXPECT_FALSE(form->Busy());
    form->Edit1->setText(Q("200.0"));
    form->Button2->click();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "x.DXF"));
    EXPECT_EQ(errors.size(), 1u);
}

// A face kept in the settings file that this machine lacks must not turn
// into other lettering: the run ends in the error box naming the face,
// before the save dialog, and writes nothing.
TEST_F(WindowTest, FaceThisMachineLacksIsAnErrorNotOtherLettering) {
    WriteFileBytes(SettingsPath(), "[Rimkit]\r\nDxfOut=1\r\nFont=NoSuchFace 4711\r\n");
    auto form = Open();
    dxfAnswer = dir_ / "x.DXF";
    form->Button2->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(Q("'NoSuchFace 4711'"))) << errors[0].toStdString();
    // The window's way to a face is its font button.
    EXPECT_TRUE(errors[0].contains(Q("ﾌｫﾝﾄ ボタン"))) << errors[0].toStdString();
    EXPECT_TRUE(presets.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.DXF"));
}

TEST_F(WindowTest, LocaleDecimalSeparatorIsAccepted) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto form = Open();
    form->CheckBox1->click();
    form->Edit1->setText(Q("50,5"));
    dxfAnswer = dir_ / "de.DXF";
    form->Button2->click();
    QLocale::setDefault(saved);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "de.DXF"));
}

TEST_F(WindowTest, HiddenButtonWritesInDxfModeOnly) {
    auto form = Open();
    dxfAnswer = dir_ / "hidden.DXF";
    form->Button4->click();  // CAD mode: reads the boxes, nothing else
    EXPECT_TRUE(presets.empty());
    form->CheckBox1->click();
    form->Button4->click();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
    ASSERT_TRUE(std::filesystem::exists(dir_ / "hidden.DXF"));
    EXPECT_EQ(EzdxfAuditErrors(dir_ / "hidden.DXF"), "");
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, InputDuringARunIsDropped) {
    auto form = Open();
    form->show();
    form->CheckBox1->click();
    dxfAnswer = dir_ / "once.DXF";
    bool clicked = false;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(), [&](int) {
        if (clicked) return;
        clicked = true;
        EXPECT_TRUE(form->Busy());
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QTest::keyClicks(form->Edit4, Q("zz"));
    });
    form->Button2->click();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(presets.size(), 1u) << "a second run started while the first was building";
    EXPECT_EQ(form->Edit4->text(), Q("AutoCAD"));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WindowTest, CloseDuringARunWaitsForItsEnd) {
    auto form = Open();
    form->show();
    form->CheckBox1->click();
    dxfAnswer = dir_ / "close.DXF";
    bool asked = false;
    bool closedEarly = false;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(), [&](int) {
        if (asked) return;
        asked = true;
        closedEarly = form->close();
    });
    form->Button2->click();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(closedEarly);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "close.DXF"));
    for (int i = 0; i < 100 && form->isVisible(); ++i) QTest::qWait(20);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowTest, ConvertWithoutARunningHostSaysSo) {
    auto form = Open();
    form->Button3->click();
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Q("ホスト CAD が起動していないので, 何も変換しませんでした"));
}

// CAD mode without a running host writes its file beside the program on
// layer "0" and says that nothing was inserted.
TEST_F(WindowTest, CreateWithoutARunningHostSaysWhereTheFileWent) {
    auto form = Open();
    form->Button2->click();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
    const std::filesystem::path file = dir_ / "rimtext.dxf";
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Q("ホスト CAD が起動していないので, 袋文字は図面に入れていません. ファイル ") +
                               QString::fromStdString(file.string()) + Q(" に書きました. "));
}

// The host CAD is the one the settings file's ProgID names, asked for by
// the first command that needs it; the ProgID stays in the file.
TEST_F(WindowTest, HostIsTheOneTheSettingsFileNames) {
    test::WriteFileBytes(SettingsPath(), "[Host]\nProgID=AutoCAD.Application\n");
    std::vector<std::string> asked;
    FormServices services;
    services.settingsPath = SettingsPath();
    services.executablePath = dir_ / "rimtext";
    services.showMessage = [this](QWidget*, const QString& text) { messages.push_back(text); };
    services.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
    services.connectHost = [&asked](const std::string& progId) -> std::unique_ptr<HostConnector> {
        asked.push_back(progId);
        return std::make_unique<NotRunningHostConnector>();
    };
    {
        TForm1 form(std::move(services));
        EXPECT_TRUE(asked.empty()) << "no host link before a command asks for one";
        form.Button2->click();
        form.Button3->click();
        EXPECT_EQ(asked, std::vector<std::string>{"AutoCAD.Application"});
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
        EXPECT_EQ(messages.size(), 2u);
    }
    const std::string saved = test::ReadFileBytes(SettingsPath());
    EXPECT_NE(saved.find("[Host]\nProgID=AutoCAD.Application\n"), std::string::npos) << saved;
}

// A number box that shows nothing gives no value: the run ends in the
// error that names the box, before the save dialog, and writes nothing.
TEST_F(WindowTest, EmptyNumberBoxIsAnErrorNamingIt) {
    auto form = Open();
    form->CheckBox1->click();
    form->CheckBox2->setChecked(true);
    dxfAnswer = dir_ / "none.DXF";
    struct Case {
        QLineEdit* box;
        const char* message;
    };
    for (const Case& c : {Case{form->Edit1, "文字高さ: '' は数値ではありません"},
                          Case{form->Edit2, "横幅係数: '' は数値ではありません"},
                          Case{form->Edit3, "傾斜角度: '' は数値ではありません"},
                          Case{form->Edit5, "曲線分割数: '' は整数ではありません"},
                          Case{form->Edit6, "ﾋﾟｯﾁ: '' は数値ではありません"}}) {
        errors.clear();
        const QString kept = c.box->text();
        c.box->setText(QString());
        form->Button2->click();
        ASSERT_EQ(errors.size(), 1u) << c.message;
        EXPECT_EQ(errors[0], Q(c.message));
        c.box->setText(kept);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.DXF"));
    EXPECT_TRUE(presets.empty());
}

// The text box takes no more than the 255 code units a run letters, from
// the settings file, the keyboard or a paste, so that what it shows is
// what is lettered.
TEST_F(WindowTest, TextBoxTakesNoMoreThanItLetters) {
    WriteFileBytes(SettingsPath(), "[Rimkit]\nDxfOut=1\nText=" + std::string(300, 'I') + "\n");
    auto form = Open();
    EXPECT_EQ(form->Edit4->maxLength(), 255);
    EXPECT_EQ(form->Edit4->text(), QString(255, QLatin1Char('I')));
    form->Edit4->end(false);
    QTest::keyClicks(form->Edit4, Q("II"));
    form->Edit4->insert(QString(10, QLatin1Char('I')));  // what a paste does
    EXPECT_EQ(form->Edit4->text().size(), 255);
    dxfAnswer = dir_ / "long.DXF";
    form->Button2->click();
    ASSERT_TRUE(errors.empty()) << errors[0].toStdString();
    form->Edit4->setText(Q("I"));
    dxfAnswer = dir_ / "one.DXF";
    form->Button2->click();
    const auto polylines = [](const std::string& dxf) {
        std::size_t count = 0;
        for (std::size_t at = dxf.find("\r\nPOLYLINE\r\n"); at != std::string::npos;
             at = dxf.find("\r\nPOLYLINE\r\n", at + 1))
            ++count;
        return count;
    };
    const std::size_t perLetter = polylines(ReadFileBytes(dir_ / "one.DXF"));
    ASSERT_GT(perLetter, 0u);
    EXPECT_EQ(polylines(ReadFileBytes(dir_ / "long.DXF")), 255 * perLetter);
}

// The up-down box runs 1 to 10; a 0 typed into its box is an error naming
// the box, and nothing is written.
TEST_F(WindowTest, SubdivisionsBelowOneAreAnErrorNamingTheBox) {
    auto form = Open();
    form->CheckBox1->click();
    dxfAnswer = dir_ / "none.DXF";
    form->Edit5->setText(Q("0"));
    form->Button2->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(Q("曲線分割数: '0' "))) << errors[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.DXF"));
    EXPECT_TRUE(presets.empty());
}

}  // namespace
}  // namespace rimtext

namespace rimtext {
namespace {

TEST_F(WindowTest, CaptionsFitTheirControls) {
    auto form = Open();
    const auto onForm = [&](QWidget* widget) { return widget->window() == form.get(); };
    for (auto* label : form->findChildren<QLabel*>()) {
        if (!onForm(label)) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString();
        EXPECT_LE(QFontMetrics(label->font()).height(), label->height() + 2) << label->objectName().toStdString();
    }
    for (auto* box : form->findChildren<QCheckBox*>()) {
        if (!onForm(box)) continue;
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                              box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        EXPECT_LE(indicator + box->fontMetrics().horizontalAdvance(box->text()), box->width())
            << box->objectName().toStdString();
    }
    for (auto* button : form->findChildren<QPushButton*>()) {
        if (!onForm(button)) continue;
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 6, button->width())
            << button->objectName().toStdString();
    }
}

TEST_F(WindowTest, SaveDialogOffersDxfFiles) {
    auto form = Open();
    EXPECT_EQ(form->SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(form->SaveDialog1->nameFilters(), QStringList{Q("DXFファイル(*.DXF)")});
    EXPECT_EQ(form->SaveDialog1->defaultSuffix(), Q("DXF"));
    // Replacing an existing drawing is confirmed first.
    EXPECT_FALSE(form->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(WindowTest, RealSaveDialogAddsTheSuffix) {
    FormServices services;
    services.settingsPath = SettingsPath();
    services.showMessage = [this](QWidget*, const QString& text) { messages.push_back(text); };
    services.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
    TForm1 form(std::move(services));
    form.CheckBox1->click();
    QString offered;
    QTimer::singleShot(0, form.SaveDialog1, [&] {
        offered = form.SaveDialog1->selectedFiles().value(0);
        form.SaveDialog1->setDirectory(QString::fromStdString(dir_.Path().string()));
        // Qt looks for a folder of the typed name in the working folder
        // (the build tree, which has a lettering/) before it adds the
        // suffix: the name must not be one of the build's folders.
        form.SaveDialog1->selectFile(Q("typed name"));
        QMetaObject::invokeMethod(form.SaveDialog1, "accept");
    });
    form.Button2->click();
    EXPECT_TRUE(offered.endsWith(Q("/AutoCAD.DXF"))) << offered.toStdString();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "typed name.DXF")) << form.State().DxfFileName;
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WindowTest, RealFontDialogTakesOverTheFace) {
    FormServices services;
    services.settingsPath = SettingsPath();
    TForm1 form(std::move(services));
    QTimer::singleShot(0, form.FontDialog1, [&] {
        QFont font(Q("IPAGothic"));
        font.setPointSize(72);
        font.setItalic(true);
        form.FontDialog1->setCurrentFont(font);
        form.FontDialog1->accept();
    });
    form.Button1->click();
    EXPECT_EQ(form.GlyphFont().face, "IPAGothic");
    EXPECT_TRUE(form.GlyphFont().italic);
    EXPECT_EQ(form.Edit4->font().pixelSize(), 37);
}

TEST_F(WindowTest, FontDialogOffersBoldAndItalicForEveryFace) {
    auto form = Open();
    TFontDialog& dialog = *form->FontDialog1;
    dialog.setCurrentFont(form->Edit4->font());
    EXPECT_EQ(dialog.FaceEdit()->text(), Q("ＭＳ Ｐ明朝"));
    EXPECT_EQ(dialog.SizeEdit()->text(), Q("28"));  // 37 pixels at 96 dpi
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(dialog.FaceList()->findItems(Q("IPAPMincho"), Qt::MatchExactly).isEmpty());
        dialog.StyleList()->setCurrentRow(3);  // bold italic
        dialog.accept();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    // The face typed or preset stays as it is, even when only an alias.
    EXPECT_EQ(dialog.selectedFont().family(), Q("ＭＳ Ｐ明朝"));
    EXPECT_TRUE(dialog.selectedFont().bold());
    EXPECT_TRUE(dialog.selectedFont().italic());
}

TEST_F(WindowTest, FontDialogTakesAFaceFromTheList) {
    auto form = Open();
    TFontDialog& dialog = *form->FontDialog1;
    QTimer::singleShot(0, &dialog, [&] {
        const QList<QListWidgetItem*> items = dialog.FaceList()->findItems(Q("IPAGothic"), Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty());
        dialog.FaceList()->setCurrentItem(items.front());
        dialog.accept();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFont().family(), Q("IPAGothic"));
}

TEST(WindowStartTest, WithoutADisplayItSaysSo) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const test::CommandResult result = test::RunCommand({(test::BinaryDir() / "bin" / "rimtext").string()});
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("画面がありません"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace rimtext
