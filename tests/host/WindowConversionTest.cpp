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
#include "platform/FontResolver.h"
#include "tests/convert/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

QApplication& TestApplication() {
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
        drawing_.styles = {test::FakeStyle{u"Standard", {u"", false, false, 0, 0}},
                           test::FakeStyle{u"明朝太斜", {u"IPAMincho", true, true, 128, 17}}};
    }
    std::unique_ptr<TForm1> Open() {
        FormServices services;
        services.settingsPath = dir_ / "rimtext.ini";
        services.executablePath = dir_ / "rimtext";
        services.showMessage = [this](QWidget*, const QString& text) { messages_.push_back(text); };
        services.showError = [this](QWidget*, const QString& text) { errors_.push_back(text); };
        services.host = &connector_;
        return std::make_unique<TForm1>(std::move(services));
    }
    // Answers the next Yes/No box of the window.
    // The box opens only after the window has been minimised and the host
    // asked, so look for it until it is there.
    void AnswerNextQuestion(QMessageBox::StandardButton answer) {
        answerer_ = std::make_unique<QTimer>();
        QObject::connect(answerer_.get(), &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            answerer_->stop();
            questions_.push_back(box->text());
            box->button(answer)->click();
        });
        answerer_->start(20);
    }
    std::unique_ptr<QTimer> answerer_;

    test::TempDir dir_;
    test::FakeDrawing drawing_;
    test::FakeConnector connector_{drawing_};
    std::vector<QString> messages_, errors_, questions_;
};

TEST_F(WindowConversionTest, TrueTypeTextFillsTheWindowAndIsReplaced) {
    test::FakeText text;
    text.style = u"明朝太斜";
    text.layer = u"文字層";
    text.insertion = {10.0, 20.0, 0.0};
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
    EXPECT_NE(drawing_.commands[0].find(u"\r10,20\r1\r45\r"), std::u16string::npos);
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
    const QString height = form->Edit1->text();
    AnswerNextQuestion(QMessageBox::No);
    form->Button3->click();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], QString::fromUtf8("SHX ﾌｫﾝﾄです.TTF 袋文字に変換しますか？"));
    EXPECT_EQ(form->Edit1->text(), height);
    EXPECT_TRUE(drawing_.commands.empty());
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(WindowConversionTest, HostNotRunningDoesNothingVisible) {
    drawing_.running = false;
    auto form = Open();
    form->show();
    form->Button3->click();
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(form->isMinimized());
}

}  // namespace
}  // namespace rimtext
