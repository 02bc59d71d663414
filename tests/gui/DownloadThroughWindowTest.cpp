// Whole downloads through the real window and its serial line into korvel-sim
// (and once into our bootloader on korvel-board) on a pseudo-terminal: port
// map, settings folder and timers as on a desktop.
#include "FileNameField.h"
#include "HexRecords.h"
#include "ProgramInfo.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace korvel::testing {
namespace {

// One data record of an Intel HEX file.
QByteArray hexRecord(int address, const QByteArray& data) {
    return QByteArray::fromStdString(
        dataRecord(static_cast<std::uint16_t>(address), HexBytes(data.begin(), data.end())));
}

class DownloadThroughWindow : public WindowFixture {
protected:
    void SetUp() override {
#ifndef KORVEL_SIM_PATH
        GTEST_SKIP() << "korvel-sim is not part of this build";
#else
        startTarget(QStringLiteral(KORVEL_SIM_PATH), {"--kind", "standard", "--start", "app",
                                                      "--quiet", "--flash-out", path("flash.bin")});
#endif
    }

    // The target COM1 reaches, and the window.
    void startTarget(const QString& program, const QStringList& args) {
        sim_.start(program, args);
        ASSERT_TRUE(sim_.waitForStarted(patienceMs));
        while (!sim_.canReadLine())
            ASSERT_TRUE(sim_.waitForReadyRead(patienceMs)) << "no device from sim";
        device_ = QString::fromLocal8Bit(sim_.readLine()).trimmed();

        // COM1 opens the simulated target, as the port map tells a real desktop.
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
        ASSERT_TRUE(QDir(folder.path()).mkpath("Korvel_Bootloader"));
        writeFile(path("Korvel_Bootloader/KORVEL_PORTS.TXT"),
                  "COM1=" + device_.toLocal8Bit() + "\n");

        WindowOptions desktop = WindowOptions::forDesktop();
        desktop.showMessage = options().showMessage;
        window = std::make_unique<MainWindow>(desktop);
        window->setWindowTitle(program::captionWithVersion());
        window->show();
    }

    void TearDown() override {
        window.reset();
        qputenv("XDG_CONFIG_HOME", savedConfigHome_);
        stopSim();
    }

    // The sim writes its images on its way out too: only then are they sure to
    // hold every record it took, as it answers a file's end before it writes them.
    void stopSim() {
        if (sim_.state() == QProcess::NotRunning) return;
        sim_.terminate();
        if (!sim_.waitForFinished(patienceMs)) sim_.kill();
    }

    static void writeFile(const QString& name, const QByteArray& content) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QProcess sim_;
    QString device_; // the simulated target's pseudo-terminal
    QByteArray savedConfigHome_;
};

TEST_F(DownloadThroughWindow, FlashFileReachesTheTarget) {
    const QByteArray first = QByteArray::fromHex("0C9434000C9451000C9451000C945100");
    const QByteArray second = QByteArray::fromHex("11241FBECFEFD4E0DEBFCDBF");
    writeFile(path("app.hex"),
              hexRecord(0, first) + "\r\n" + hexRecord(16, second) + "\n" + ":00000001FF\r\n");
    const auto& c = controls();
    QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    c.text1->setText(path("app.hex"));

    c.command2->click(); // the whole download runs inside the click

    const std::vector<Message> expected = {{"Flash File successfully downloaded.",
                                            "Korvel_Bootloader - V 2.1", Buttons::Ok, Icon::None}};
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(c.command2->isHidden());
    EXPECT_FALSE(c.command6->isHidden());
    EXPECT_TRUE(c.command6->isEnabled());
    EXPECT_EQ(c.label16->text(), "BootLoader Version: 1.3");

    stopSim();
    QFile image(path("flash.bin"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.read(first.size() + second.size()), first + second);
}

// As a user would: File > Ports, the target's path typed into the entry
// chosen, Enter; then Enter on the main window sends the file there.
TEST_F(DownloadThroughWindow, PortSetupPointsTheChosenEntryAtTheTarget) {
    const QByteArray data = QByteArray::fromHex("0C9434000C945100");
    writeFile(path("app.hex"), hexRecord(0, data) + "\n:00000001FF\n");
    const auto& c = controls();
    QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    c.text1->setText(path("app.hex"));
    c.combo1->setCurrentIndex(3);

    ModalWatcher portSetup([&](QWidget* dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog, patienceMs));
        QWidget* chosenEntry = QApplication::focusWidget();
        if (chosenEntry) {
            QTest::keyClicks(chosenEntry, device_);
            QTest::keyClick(chosenEntry, Qt::Key_Return);
        }
        if (dialog->isVisible()) dialog->close();
    });
    c.portsMenu->trigger();
    ASSERT_EQ(c.combo1->itemData(3, Qt::ToolTipRole).toString().toStdString(),
              device_.toStdString());
    QTest::keyClick(c.text1, Qt::Key_Return); // the whole download runs inside

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Flash File successfully downloaded.");
    stopSim();
    QFile image(path("flash.bin"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.read(data.size()), data);
}

// Closing during a download ends it without another message, lets go of the
// port and saves the settings; the window then closes for good.
TEST_F(DownloadThroughWindow, ClosingDuringADownloadStopsItQuietlyAndSaves) {
    const auto& c = controls();
    c.text100->setText("/fw/pack.hct");
    QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    c.text1->setText(path("never-sent.hex"));
    writeFile(path("never-sent.hex"), ":0400000001020304F2\r\n:00000001FF\r\n");

    // A running application never announces a bootloader: the wait-mode
    // download waits until the window is closed.
    QTimer whenWaiting;
    const QDeadlineTimer hung(patienceMs);
    QObject::connect(&whenWaiting, &QTimer::timeout, window.get(), [&] {
        const bool waiting =
            c.label2->text() == "Waiting for Bootloader Active Character...Reset target...";
        if (!waiting && !hung.hasExpired()) return;
        EXPECT_TRUE(waiting) << "closed without the download ever waiting";
        whenWaiting.stop();
        window->close();
    });
    whenWaiting.start(20);
    c.command6->click();

    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->downloadState().downloadRunning);
    QFile settings(path("Korvel_Bootloader/KORVEL_BOOTLOADER.TXT"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("\"/fw/pack.hct\""));
}

// The HEX check's menu entry decides whether a damaged record reaches the
// target: checked, the file is refused before the port; unchecked, the
// bootloader's own check answers it.
TEST_F(DownloadThroughWindow, TheHexCheckMenuEntryDecidesWhetherADamagedFileIsSent) {
    writeFile(path("app.hex"), ":0400000001020304F3\r\n:00000001FF\r\n");
    const auto& c = controls();
    QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    c.text1->setText(path("app.hex"));
    ASSERT_TRUE(c.hexCheckMenu->isChecked());

    c.command2->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, path("app.hex").toStdString() +
                                    ", line 1: the checksum is F3; the record needs F2. Nothing "
                                    "was sent.");

    messages.clear();
    c.hexCheckMenu->trigger();
    EXPECT_FALSE(c.hexCheckMenu->isChecked());
    c.command2->click(); // nothing reached the target yet: its application still runs
    std::vector<std::string> texts;
    for (const auto& message : messages)
        texts.push_back(message.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Checksum error at line 1. Continue with download?",
                                               "Error encountered while downloading file."}));
}

// The simulated target's pseudo-terminal has no modem lines: a reset by DTR
// set in the map ends the wait button's download with a message naming the
// port, before anything is sent.
TEST_F(DownloadThroughWindow, AResetOnAPortWithoutModemLinesIsRefusedClearly) {
    writeFile(path("Korvel_Bootloader/KORVEL_PORTS.TXT"),
              "COM1=" + device_.toLocal8Bit() + " reset=dtr\n");
    writeFile(path("app.hex"), ":0400000001020304F2\r\n:00000001FF\r\n");
    QTest::mouseClick(controls().flashCheck, Qt::LeftButton);
    controls().text1->setText(path("app.hex"));
    controls().command6->click();

    const std::vector<Message> expected = {
        {device_.toStdString() +
             " has no DTR/RTS lines: reset the target by hand or choose a reset of none",
         "Korvel_Bootloader - V 2.1", Buttons::Ok, Icon::Exclamation}};
    EXPECT_EQ(messages, expected) << (messages.empty() ? "" : messages[0].text);
    EXPECT_TRUE(controls().command6->isEnabled());
    EXPECT_FALSE(window->downloadState().downloadRunning);
}

// Our bootloader firmware on the emulated chip, reset as the window opens the
// port, answering the window's wait-mode download of the example application.
class DownloadIntoTheBoard : public DownloadThroughWindow {
protected:
    void SetUp() override {
#ifndef KORVEL_BOARD_PATH
        GTEST_SKIP() << "korvel-board and the firmware are not part of this build";
#else
        startTarget(
            QStringLiteral(KORVEL_BOARD_PATH),
            {"--speed", "max", "--reset-on-open", "--quiet", "--flash-out", path("flash.bin")});
#endif
    }
};

TEST_F(DownloadIntoTheBoard, TheExampleApplicationLandsInFlash) {
#ifdef KORVEL_EXAMPLE_APP_HEX
    const auto& c = controls();
    QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    c.text1->setText(QStringLiteral(KORVEL_EXAMPLE_APP_HEX));

    c.command6->click(); // wait mode; the whole download runs inside the click

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Flash File successfully downloaded.");
    EXPECT_EQ(c.label16->text(), "BootLoader Version: 1.3");
    stopSim();
    QFile image(path("flash.bin"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray flash = image.readAll();
    ASSERT_EQ(flash.size(), 32 * 1024);
    // The application's first record: its reset vector, a jump.
    QFile app(QStringLiteral(KORVEL_EXAMPLE_APP_HEX));
    ASSERT_TRUE(app.open(QIODevice::ReadOnly));
    const QByteArray firstRecord = QByteArray::fromHex(app.readLine().mid(9, 32));
    EXPECT_EQ(flash.left(firstRecord.size()), firstRecord);
#endif
}

} // namespace
} // namespace korvel::testing
