#include "MainWindow.h"
#include "ProgramInfo.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(korvel::program::title);
    korvel::MainWindow window(korvel::WindowOptions::forDesktop());
    window.startUp();
    window.show();
    return QApplication::exec();
}
