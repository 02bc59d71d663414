// Helper of the settings tests: a window that starts as the program does
// (leftovers of an interrupted save removed, settings loaded) and then saves
// its settings again and again, printing "saved N" after each save, so that a
// test can kill it at any moment of a save.
//   save-settings-repeatedly SETTINGS_FILE COUNT [FILE_SIZE_LIMIT]
// With a file size limit its writes fail as on a full disk. Every message the
// window would show is printed as "message: TEXT".
#include "FileNameField.h"
#include "MainWindow.h"
#include "RepeatedSaves.h"

#include <QApplication>
#include <QComboBox>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: save-settings-repeatedly SETTINGS_FILE COUNT [LIMIT]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const long count = std::strtol(argv[2], nullptr, 10);
    if (argc == 4) {
        // The write then fails with EFBIG instead of ending the program.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = std::strtoul(argv[3], nullptr, 10);
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 3;
    }

    korvel::MainWindow window({file, file + QStringLiteral(".ports"), [](const korvel::Message& m) {
                                   std::printf("message: %s\n", m.text.c_str());
                                   std::fflush(stdout);
                                   return korvel::Answer::Yes;
                               }});
    window.loadStartUpSettings();
    const auto& c = window.controls();
    for (long save = 0; save < count; ++save) {
        const korvel::SettingsValues& values = korvel::testing::repeatedSave(save);
        c.combo1->setCurrentIndex(values.portPosition);
        c.text1->setBytes(values.applicationFile);
        c.text11->setBytes(values.eepromFile);
        c.text100->setBytes(values.controlPackageFile);
        window.saveSettings(file);
        std::printf("saved %ld\n", save);
        std::fflush(stdout);
    }
    return 0;
}
