// Rimtext's window: start-up, the message loop, and shut-down.

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/hostlink/HostLink.h"

namespace {

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt aborts when it finds no display; say why instead.
bool DisplayAvailable() {
    return HasEnvironment("QT_QPA_PLATFORM") || HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    // Hidden option for the documentation: render the window as it opens
    // with the default settings into a PNG file and exit.
    const char* screenshot = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) screenshot = argv[2];

    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "rimtext: 画面がありません (DISPLAY も WAYLAND_DISPLAY もありません). ウィンドウには "
                     "X11 か Wayland の画面が要ります. rimtext-cli は画面なしで DXF ファイルを書けます\n");
        return 1;
    }

    QApplication application(argc, argv);
    if (!rimtext::SetUpApplication(application))
        std::fprintf(stderr,
                     "rimtext: Qt の日本語カタログ (qtbase_ja, qt6-translations-l10n) がないため, "
                     "Qt のダイアログは英語のままです\n");

    // CAD mode attaches to the host CAD registered in the user's host folder
    // under the settings file's ProgID.
    rimtext::FormServices services;
    services.connectHost = [](const std::string& progId) {
        rimtext::HostLinkOptions options;
        options.progId = progId;
        return rimtext::ConnectHostCad(options);
    };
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
