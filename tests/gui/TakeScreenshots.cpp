// Saves pictures of the main window and the About window for the docs:
//   take-screenshots OUTPUT_FOLDER   (run under a real X server, e.g. xvfb-run)
#include "AboutWindow.h"
#include "MainWindow.h"
#include "ProgramInfo.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: take-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir config;
    korvel::MainWindow window({config.filePath(QStringLiteral("KORVEL_BOOTLOADER.TXT")),
                               config.filePath(QStringLiteral("KORVEL_PORTS.TXT")),
                               [](const korvel::Message&) { return korvel::Answer::Yes; }});
    window.setWindowTitle(korvel::program::captionWithVersion());
    window.show();
    korvel::AboutWindow about;
    about.show();

    bool saved = false;
    QTimer::singleShot(500, [&] {
        saved = window.grab().save(output.filePath(QStringLiteral("main-window.png"))) &&
                about.grab().save(output.filePath(QStringLiteral("about-window.png")));
        QApplication::quit();
    });
    QApplication::exec();
    return saved ? 0 : 1;
}
