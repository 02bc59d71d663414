// One download through the real window, for the bench: the port map points
// COM1 at the given device, the fields are filled as a person would, the jump
// button is clicked and the outcome box answered. Prints the download's wall
// and CPU seconds (from the click to the outcome, leaving out the program's own
// start-up); exits 0 when the window reported success.
// usage: korvel_window_bench DEVICE BAUD FILE
#include "FileNameField.h"
#include "MainWindow.h"
#include "MainWindowControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvel_window_bench DEVICE BAUD FILE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir folder;
    QFile portMap(folder.filePath("KORVEL_PORTS.TXT"));
    if (!portMap.open(QIODevice::WriteOnly)) return 1;
    portMap.write(QByteArray("COM1=") + argv[1] + "\n");
    portMap.close();

    std::string outcome;
    korvel::WindowOptions options{folder.filePath("KORVEL_BOOTLOADER.TXT"), portMap.fileName(),
                                  [&outcome](const korvel::Message& message) {
                                      outcome = message.text;
                                      return korvel::Answer::No;
                                  }};
    korvel::MainWindow window(options);
    window.show();

    const auto& c = window.controls();
    c.combo1->setCurrentIndex(0);
    c.combo2->setCurrentIndex(c.combo2->findText(QString::fromLocal8Bit(argv[2])));
    if (!c.flashCheck->isChecked()) c.flashCheck->click();
    c.text1->setText(QString::fromLocal8Bit(argv[3]));
    const auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    c.command2->click(); // the whole download runs inside the click
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %.6f\n", wall.count(), cpuSeconds() - cpuBefore);

    if (outcome != "Flash File successfully downloaded.") {
        std::fprintf(stderr, "korvel_window_bench: %s\n", outcome.c_str());
        return 1;
    }
    return 0;
}
