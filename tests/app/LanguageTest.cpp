// What a user meets first: the window's captions exactly as the form gives
// them, and Qt's own dialogs, buttons and menus in Japanese.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <vector>

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/linux/hostlink/HostTransport.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

// The application as the program sets it up, whichever test runs first.
QApplication& Application() {
    static bool catalogue = false;
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_window_tests";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);  // lives for the whole test run
        catalogue = SetUpApplication(*app);
    }
    EXPECT_TRUE(catalogue || QCoreApplication::translate("QPlatformTheme", "&Yes") != "&Yes");
    return *qApp;
}

// The menu's item texts without their shortcut keys.
QStringList Texts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

TEST(QtInJapanese, StandardButtonsMenusAndTheSaveDialog) {
    Application();
    QMessageBox question(QMessageBox::NoIcon, QStringLiteral("Rimtext"), QStringLiteral("?"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
    EXPECT_EQ(question.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));

    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    EXPECT_TRUE(Texts(*menu).contains(QStringLiteral("すべてを選択"))) << Texts(*menu).join(", ").toStdString();
    EXPECT_TRUE(Texts(*menu).contains(QStringLiteral("貼り付け(&P)"))) << Texts(*menu).join(", ").toStdString();

    // The overwrite question of the save dialog.
    const QString overwrite =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    EXPECT_TRUE(overwrite.contains(QStringLiteral("%1"))) << overwrite.toStdString();
    EXPECT_NE(overwrite, QStringLiteral("%1 already exists.\nDo you want to replace it?"));
}

// No display name is appended to the captions: they are the form's own.
TEST(Captions, AreExactlyTheFormsOwn) {
    Application();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Rimtext"));
    test::TempDir dir;
    FormServices services;
    services.settingsPath = dir / "rimtext.ini";
    TForm1 form(std::move(services));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Rimtext"));
    EXPECT_EQ(form.AboutBox->windowTitle(), QStringLiteral("バージョン情報"));
    // The application title stays where a Windows application shows it:
    // on the standard error box.
    EXPECT_STREQ(ApplicationTitle(), "Rimtext Ver.1.21b");
}

// A fresh start is in CAD mode: the first press without a host CAD says
// what is missing and how to go on.
TEST(FirstPress, WithoutAHostTellsHowToWriteAFile) {
    Application();
    test::TempDir dir;
    SocketHostConnector host(HostTransportOptions{dir / "no-hosts"});
    std::vector<QString> errors;
    FormServices services;
    services.settingsPath = dir / "rimtext.ini";
    services.executablePath = dir / "rimtext";
    services.host = &host;
    services.showError = [&](QWidget*, const QString& text) { errors.push_back(text); };
    TForm1 form(std::move(services));
    for (QPushButton* button : {form.Button2, form.Button3}) {
        errors.clear();
        button->click();
        ASSERT_EQ(errors.size(), 1u) << button->objectName().toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("は登録されていません"))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("「DXFOUT」にチェックを入れる"))) << errors[0].toStdString();
        // The stand-in host, as the command-line tool names it.
        EXPECT_TRUE(errors[0].contains(QStringLiteral("rimtext-host DRAWING.dxf"))) << errors[0].toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "rimtext.dxf"));
}

// In DXF mode only 変換 needs the host: ticking DXFOUT is no way round it
// there, so the message says that 変換 needs a running host CAD.
TEST(FirstPress, ConvertInDxfModeWithoutAHostSaysItNeedsTheHost) {
    Application();
    test::TempDir dir;
    SocketHostConnector host(HostTransportOptions{dir / "no-hosts"});
    std::vector<QString> errors;
    FormServices services;
    services.settingsPath = dir / "rimtext.ini";
    services.executablePath = dir / "rimtext";
    services.host = &host;
    services.showError = [&](QWidget*, const QString& text) { errors.push_back(text); };
    TForm1 form(std::move(services));
    form.CheckBox1->click();
    form.Button3->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("は登録されていません"))) << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains(QStringLiteral("チェックを入れる"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("起動中のホスト CAD が要ります"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("rimtext-host DRAWING.dxf"))) << errors[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "rimtext.dxf"));
}

}  // namespace
}  // namespace rimtext
