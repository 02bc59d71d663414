#include "ExitSignals.h"
#include "MainWindow.h"
#include "ProgramInfo.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(korvel::program::title);
    korvel::MainWindow window(korvel::WindowOptions::forDesktop());
    const korvel::ExitSignals exitSignals([&window](int) { window.endAsExit(); });
    window.startUp();
    if (window.hasEnded()) return 0;
    window.show();
    return QApplication::exec();
}
