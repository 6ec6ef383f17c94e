// Build step: writes the program picture as square PNG icons for the
// desktop entry. Usage: rimtext_make_icon OUTPUT_DIR SIZE...

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "app/ProgramPicture.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: rimtext_make_icon OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString file = QStringLiteral("%1/rimtext-%2.png").arg(folder).arg(size);
        if (size <= 0 || !rimtext::ProgramIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "rimtext_make_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
