// Rimtext's window: start-up, the message loop, and shut-down.

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/FontDialog.h"
#include "app/MainWindow.h"
#include "app/ProgramPicture.h"
#include "platform/FontResolver.h"
#include "platform/HostTransport.h"

namespace {

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt aborts when it finds no display; say why instead.
bool DisplayAvailable() {
    return HasEnvironment("QT_QPA_PLATFORM") || HasEnvironment("DISPLAY") ||
           HasEnvironment("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    // Hidden option for the documentation: render the window as it opens
    // with the default settings into a PNG file and exit.
    const char* screenshot = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) screenshot = argv[2];

    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "rimtext: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "The window needs an X11 or Wayland session; rimtext-cli writes DXF files "
                     "without one.\n");
        return 1;
    }

    QApplication application(argc, argv);
    // The lettering's faces come from the program's own font configuration;
    // the window shows the Windows Japanese faces of the form through the
    // same aliases, as Qt's substitutes.
    rimtext::InstallFontAliasSubstitutes();
    QApplication::setApplicationName(QStringLiteral("Rimtext"));
    QApplication::setApplicationDisplayName(QStringLiteral("Rimtext Ver." RIMTEXT_VERSION));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(rimtext::ProgramIcon(64))));

    // CAD mode attaches to the host CAD registered in the user's host folder.
    rimtext::SocketHostConnector host;
    rimtext::FormServices services;
    services.host = &host;
    QTemporaryDir screenshotSettings;
    if (screenshot) services.settingsPath = (screenshotSettings.path() + "/rimtext.ini").toStdString();

    rimtext::TForm1 form(std::move(services));
    form.show();

    if (screenshot) {
        QApplication::processEvents();
        const bool saved = form.grab().save(QString::fromLocal8Bit(screenshot), "PNG");
        if (!saved) std::fprintf(stderr, "rimtext: cannot write %s\n", screenshot);
        return saved ? 0 : 1;
    }
    return application.exec();
}
