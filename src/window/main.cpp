#include "MainWindow.h"
#include "ProgramInfo.h"
#include "StandardDescriptors.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (!korvel::openStandardDescriptors()) return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(korvel::program::title);
    korvel::MainWindow window(korvel::WindowOptions::forDesktop());
    window.startUp();
    window.show();
    return QApplication::exec();
}
