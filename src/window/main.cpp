#include "ExitSignals.h"
#include "InfoOptions.h"
#include "MainWindow.h"
#include "ProgramInfo.h"
#include "StandardDescriptors.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    if (!korvel::openStandardDescriptors()) return 1;
    if (const auto status = korvel::answerInfoOptions(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(korvel::program::title);
    // Lets a Wayland desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(korvel::program::appId);
    // Without a desktop of its own (a bare X session) Qt names no icon theme;
    // the installed icon is still in the freedesktop default one.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    korvel::MainWindow window(korvel::WindowOptions::forDesktop());
    const korvel::ExitSignals exitSignals([&window](int) { window.endAsExit(); });
    window.startUp();
    if (window.hasEnded()) return 0;
    window.show();
    return QApplication::exec();
}
