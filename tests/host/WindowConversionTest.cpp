// The window's convert button against an in-process host: the boxes, the
// glyph font and the label as the conversion leaves them, the insertion
// and the erase, and the window back in its normal state.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/FontDialog.h"
#include "platform/fonts/GlyphFont.h"
#include "tests/convert/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

// Builds the one QApplication of the test program on the first call; later calls return the same
// object. The platform has to be chosen before the constructor runs, and a QT_QPA_PLATFORM already
// set wins over offscreen.
QApplication& TestApplication() {
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // static storage gives them that.
        static int argc = 1;
        static char name[] = "window_conversion_tests";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);  // lives for the whole test run
        InstallFontAliasSubstitutes();
        return app;
    }();
    return *application;
}

class WindowConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // The first style names no font face and leads to the SHX question; the second names one,
        // bold and italic, and its text converts without asking.
        drawing_.styles = {test::FakeStyle{u"Standard", {u"", false, false, 0, 0}},
                           test::FakeStyle{u"明朝太斜", {u"IPAMincho", true, true, 128, 17}}};
    }
    std::unique_ptr<TForm1> Open() {
        FormServices services;
        services.settingsPath = dir_ / "rimtext.ini";
        services.executablePath = dir_ / "rimtext";
        // Messages and errors go into vectors instead of boxes, so a click returns without anyone
        // closing them. The callbacks hold this, so the form must not outlive the fixture.
        services.showMessage = [this](QWidget*, const QString& text) { messages_.push_back(text); };
        services.showError = [this](QWidget*, const QString& text) { errors_.push_back(text); };
        services.host = &connector_;
        return std::make_unique<TForm1>(std::move(services));
    }
    // Answers the next Yes/No box of the window.
    // The box opens only after the window has been minimised and the host
    // asked, so look for it until it is there.
    void AnswerNextQuestion(QMessageBox::StandardButton answer) {
        // Call this before the click that opens the box: a modal box runs its own event loop
        // inside click(), and the timer fires from there.
        answerer_ = std::make_unique<QTimer>();
        QObject::connect(answerer_.get(), &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Stopped first so that one call answers one box. The text is read before the click,
            // which ends the box.
            answerer_->stop();
            questions_.push_back(box->text());
            box->button(answer)->click();
        });
        answerer_->start(20);
    }
    std::unique_ptr<QTimer> answerer_;

    test::TempDir dir_;
    test::FakeDrawing drawing_;
    // Declared after drawing_, because members are initialised in declaration order and this one
    // is built from it.
    test::FakeConnector connector_{drawing_};
    std::vector<QString> messages_, errors_, questions_;
};

TEST_F(WindowConversionTest, TrueTypeTextFillsTheWindowAndIsReplaced) {
    test::FakeText text;
    text.style = u"明朝太斜";
    text.layer = u"文字層";
    text.insertion = {10.0, 20.0, 0.0};
    // Pi/4 radians, which the insertion command checked below carries as 45 degrees.
    text.rotation = 0.7853981633974483;
    text.flags = 6;
    text.text = u"AB";
    drawing_.entities = {text};
    drawing_.pick = 0;
    auto form = Open();
    form->show();
    form->Button3->click();

    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0].toStdString());
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("-2.5"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("-0.80"));
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("0.0"));
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("AB"));
    EXPECT_EQ(form->Label4->text(), QStringLiteral("FontName : IPAMincho"));
    EXPECT_EQ(form->Edit4->font().family(), QStringLiteral("IPAMincho"));
    EXPECT_TRUE(form->Edit4->font().bold());
    EXPECT_TRUE(form->Edit4->font().italic());
    EXPECT_EQ(form->GlyphFont().face, "IPAMincho");
    ASSERT_EQ(drawing_.commands.size(), 1u);
    // Carriage returns separate the answers: the insertion point 10,20 without its z, then 1, then
    // the angle 45.
    EXPECT_NE(drawing_.commands[0].find(u"\r10,20\r1\r45\r"), std::u16string::npos);
    // The drawing holds a copy of text with the same objectId, so the local one can be compared.
    EXPECT_EQ(drawing_.erased, std::vector<std::int64_t>{text.objectId});
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "rimtext.dxf"));
}

TEST_F(WindowConversionTest, ShapeFontTextAsksAndNoLeavesTheBoxes) {
    test::FakeText text;
    text.style = u"Standard";
    drawing_.entities = {text};
    drawing_.pick = 0;
    auto form = Open();
    form->show();
    // Read before the click, so the check holds whatever height the window starts with.
    const QString height = form->Edit1->text();
    AnswerNextQuestion(QMessageBox::No);
    form->Button3->click();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], QString::fromUtf8("SHX ﾌｫﾝﾄです.TTF 袋文字に変換しますか？"));
    EXPECT_EQ(form->Edit1->text(), height);
    EXPECT_TRUE(drawing_.commands.empty());
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(WindowConversionTest, HostNotRunningIsSaid) {
    // A host that is not running is reported as an ordinary message, not through showError.
    drawing_.running = false;
    auto form = Open();
    form->show();
    form->Button3->click();
    EXPECT_TRUE(errors_.empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], QString::fromUtf8("ホスト CAD が起動していないので, 何も変換しませんでした"));
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(WindowConversionTest, PickOfSomethingElseThanATextIsSaid) {
    test::FakeText line;
    // The entity differs from a default FakeText only in this class name, which the message must
    // quote.
    line.className = u"AcDbLine";
    drawing_.entities = {line};
    drawing_.pick = 0;
    auto form = Open();
    form->show();
    form->Button3->click();
    EXPECT_TRUE(errors_.empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], QString::fromUtf8("選ばれた図形は TEXT ではありません (AcDbLine). 何も変換しませんでした"));
    EXPECT_TRUE(drawing_.commands.empty());
    EXPECT_FALSE(form->isMinimized());
}

// A pick the user cancels needs no word.
TEST_F(WindowConversionTest, CancelledPickIsQuiet) {
    // The drawing does hold an entity, so the silence comes from the missing pick and not from an
    // empty drawing.
    drawing_.entities = {test::FakeText{}};
    drawing_.pick.reset();
    auto form = Open();
    form->show();
    form->Button3->click();
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(messages_.empty());
}

// The Create button in CAD mode: how the insertion ended is said when the
// lettering did not arrive, and only then.
struct CadRunCase {
    const char* name;
    bool running;
    std::int32_t insertionAdds;
    const char* message;  // its start; null: none
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CadRunCase.
void PrintTo(const CadRunCase& c, std::ostream* out) { *out << c.name; }

class WindowCadRun : public WindowConversionTest, public ::testing::WithParamInterface<CadRunCase> {};

// The DXF file is written in every case; the message is what differs. With the host running,
// insertionAdds 3 gives none and 0 gives the one about lettering that did not arrive. With the
// host down its own message appears, although insertionAdds is 3 there too.
TEST_P(WindowCadRun, SaysWhenNothingArrived) {
    drawing_.running = GetParam().running;
    drawing_.insertionAdds = GetParam().insertionAdds;
    auto form = Open();
    form->show();
    form->Button2->click();
    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0].toStdString());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "rimtext.dxf"));
    if (!GetParam().message) {
        // messages_[0] is evaluated only when the check fails, and then there is at least one
        // message.
        EXPECT_TRUE(messages_.empty()) << messages_[0].toStdString();
    } else {
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_TRUE(messages_[0].startsWith(QString::fromUtf8(GetParam().message))) << messages_[0].toStdString();
        EXPECT_TRUE(messages_[0].contains(QString::fromStdString((dir_ / "rimtext.dxf").string())));
        // No text was picked here, so the message must not speak of a TEXT that was kept, as the
        // one after a conversion does.
        EXPECT_FALSE(messages_[0].contains(QStringLiteral("TEXT")));
    }
    EXPECT_FALSE(form->isMinimized());
}

// The case names become the last part of the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Ends, WindowCadRun,
    ::testing::Values(CadRunCase{"Inserted", true, 3, nullptr},
                      CadRunCase{"Cancelled", true, 0, "袋文字が図面に入りませんでした (ホスト CAD が "},
                      CadRunCase{"HostNotRunning", false, 3,
                                 "ホスト CAD が起動していないので, 袋文字は図面に入れていません. ファイル "}),
    [](const auto& row) { return std::string(row.param.name); });

// Same style and pick as in the successful conversion, but insertionAdds 0 means that nothing
// arrives. The erase depends on the insertion: erasing anyway would leave the drawing with neither
// the text nor its lettering.
TEST_F(WindowConversionTest, ConversionWhoseInsertionIsCancelledKeepsTheTextAndSaysSo) {
    test::FakeText text;
    text.style = u"明朝太斜";
    drawing_.entities = {text};
    drawing_.pick = 0;
    drawing_.insertionAdds = 0;
    auto form = Open();
    form->show();
    form->Button3->click();
    EXPECT_TRUE(errors_.empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].endsWith(QString::fromUtf8("元の TEXT は消さずに残しました. ")))
        << messages_[0].toStdString();
    EXPECT_TRUE(drawing_.erased.empty());
    EXPECT_FALSE(form->isMinimized());
}

}  // namespace
}  // namespace rimtext
