// Saves pictures of the main window, the About window and Port Setup for the docs:
//   take-screenshots OUTPUT_FOLDER   (run under a real X server, e.g. xvfb-run)
// The file fields show names as a user's would read; the sending picture shows
// the window as the engine leaves it halfway through a jump-mode flash download.
#include "AboutWindow.h"
#include "Arrangements.h"
#include "FileNameField.h"
#include "FitToText.h"
#include "MainWindow.h"
#include "PortSetupDialog.h"
#include "ProgramInfo.h"
#include "Texts.h"
#include "TransferProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

void showSending(const korvel::MainWindowControls& c) {
    c.flashCheck->setChecked(true);
    // After "Main code responded." the jump-mode handshake returns to the idle
    // arrangement, which leaves only the wait button.
    korvel::showIdleArrangement(c);
    c.label2->setText(QString::fromLatin1(korvel::texts::sendingFlash));
    c.label14->setText(QStringLiteral("108"));
    c.label14->show();
    // 320 lines, 212 sent at a 19200 baud line's pace.
    c.progressBar1->setRange(0, 320);
    c.progressBar1->setValue(212);
    c.progressBar1->show();
    c.label17->setText(QString::fromStdString(korvel::rateAndTimeLeft(41.6, 108)));
    c.label17->show();
    c.label16->setText(QString::fromLatin1(korvel::texts::bootloaderVersionLabel) +
                       QStringLiteral("1.3"));
    c.label16->show();
}

QString portMap(const QTemporaryDir& config) {
    return config.filePath(QStringLiteral("KORVEL_PORTS.TXT"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: take-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir config;
    korvel::MainWindow window({config.filePath(QStringLiteral("KORVEL_BOOTLOADER.TXT")),
                               portMap(config),
                               [](const korvel::Message&) { return korvel::Answer::Yes; }});
    window.setWindowTitle(korvel::program::captionWithVersion());
    const auto& c = window.controls();
    c.text1->setText(QStringLiteral("/home/user/firmware/app.hex"));
    c.text11->setText(QStringLiteral("/home/user/firmware/ee.eep"));
    c.text100->setText(QStringLiteral("/home/user/firmware/release.hct"));
    window.show();
    korvel::AboutWindow about;
    about.show();

    // The main window as a minimal desktop with DejaVu Sans alone shows it.
    korvel::MainWindow dejaVu({config.filePath(QStringLiteral("DEJAVU.TXT")), portMap(config),
                               [](const korvel::Message&) { return korvel::Answer::Yes; }});
    QFont font = dejaVu.font();
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    dejaVu.setFont(font);
    korvel::fitToTexts(dejaVu.centralWidget());
    dejaVu.setWindowTitle(korvel::program::captionWithVersion());
    dejaVu.controls().text100->setText(QStringLiteral("/home/user/firmware/release.hct"));
    dejaVu.show();

    // Port Setup as on a desk with two adapters plugged in and one entry named.
    if (QFile file(portMap(config)); file.open(QIODevice::WriteOnly))
        file.write("# bench rig\nCOM3=/dev/ttyUSB1 reset=dtr\n");
    const std::vector<korvel::DetectedPort> adapters = {
        {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
         "FT232R USB UART", "FTDI", "A50285BI", true},
        {"/dev/ttyACM0", "/dev/serial/by-id/usb-Korvel_Target_Board_0042-if00", "Target Board",
         "Korvel Project", "0042", true}};
    korvel::PortSetupDialog ports(portMap(config), [&] { return adapters; }, 1, {});
    ports.show();

    bool saved = false;
    QTimer::singleShot(500, [&] {
        saved = window.grab().save(output.filePath(QStringLiteral("main-window.png"))) &&
                about.grab().save(output.filePath(QStringLiteral("about-window.png"))) &&
                ports.grab().save(output.filePath(QStringLiteral("port-setup.png"))) &&
                dejaVu.grab().save(output.filePath(QStringLiteral("main-window-dejavu-sans.png")));
        showSending(c);
        QTimer::singleShot(200, [&] {
            saved = saved && window.grab().save(
                                 output.filePath(QStringLiteral("main-window-sending.png")));
            QApplication::quit();
        });
    });
    QApplication::exec();
    return saved ? 0 : 1;
}
