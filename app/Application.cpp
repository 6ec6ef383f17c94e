#include "app/Application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include "app/FontDialog.h"
#include "app/ProgramPicture.h"

namespace rimtext {

const char* ApplicationTitle() { return "Rimtext Ver." RIMTEXT_VERSION; }

bool InstallQtJapanese(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool SetUpApplication(QApplication& application) {
    QApplication::setApplicationName(QStringLiteral("Rimtext"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProgramIcon(64))));
    // The lettering's faces come from the program's own font configuration;
    // the window shows the Windows Japanese faces of the form through the
    // same aliases, as Qt's substitutes.
    InstallFontAliasSubstitutes();
    return InstallQtJapanese(application);
}

}  // namespace rimtext
