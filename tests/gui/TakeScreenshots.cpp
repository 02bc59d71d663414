// Saves pictures of the main window, the About window and Port Setup for the docs:
//   take-screenshots OUTPUT_FOLDER   (run under a real X server, e.g. xvfb-run)
#include "AboutWindow.h"
#include "MainWindow.h"
#include "PortSetupDialog.h"
#include "ProgramInfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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

    // Port Setup as on a desk with two adapters plugged in and one entry named.
    const QString portMap = config.filePath(QStringLiteral("KORVEL_PORTS.TXT"));
    if (QFile file(portMap); file.open(QIODevice::WriteOnly))
        file.write("# bench rig\nCOM3=/dev/ttyUSB1\n");
    const std::vector<korvel::DetectedPort> adapters = {
        {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
         "FT232R USB UART", "FTDI", "A50285BI", true},
        {"/dev/ttyACM0", "/dev/serial/by-id/usb-Korvel_Target_Board_0042-if00", "Target Board",
         "Korvel Project", "0042", true}};
    korvel::PortSetupDialog ports(portMap, [&] { return adapters; }, 1, {});
    ports.show();

    bool saved = false;
    QTimer::singleShot(500, [&] {
        saved = window.grab().save(output.filePath(QStringLiteral("main-window.png"))) &&
                about.grab().save(output.filePath(QStringLiteral("about-window.png"))) &&
                ports.grab().save(output.filePath(QStringLiteral("port-setup.png")));
        QApplication::quit();
    });
    QApplication::exec();
    return saved ? 0 : 1;
}
