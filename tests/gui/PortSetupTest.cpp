// File > Ports and the port list's devices, with the serial ports injected.
#include "FileNameField.h"
#include "PortSetupDialog.h"
#include "Texts.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace korvel::testing {
namespace {

// The adapter's tooltip shows its device, then product, manufacturer and serial in parentheses;
// the board, whose manufacturer is empty, shows "/dev/ttyACM0 (Board, serial 9)" with that part
// left out.
const DetectedPort adapter{
    "/dev/ttyUSB0",    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
    "FT232R USB UART", "FTDI",
    "A50285BI",        true};
const DetectedPort board{
    "/dev/ttyACM0", "/dev/serial/by-id/usb-Mid_Board_9-if00", "Board", "", "9", true};

// Tells the Port Setup dialog from other modals by its object name and gives null for any other
// modal.
PortSetupDialog* asPortSetup(QWidget* modal) {
    return modal->objectName() == "PortSetup" ? static_cast<PortSetupDialog*>(modal) : nullptr;
}

class PortSetup : public WindowFixture {
protected:
    // Rebuilds the fixture's window after setting `detected`, so that the window starts with the
    // one adapter as the only port found.
    PortSetup() {
        detected = {adapter};
        window = makeWindow();
    }

    QByteArray mapFile() const {
        QFile file(path("KORVEL_PORTS.TXT"));
        // An unreadable or absent map reads as "(none)", which no expected content matches.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    void writeMapFile(const QByteArray& content) const {
        QFile file(path("KORVEL_PORTS.TXT"));
        // An ASSERT in a void helper only returns from it, so a failed write leaves the calling
        // test running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Opens File > Ports from the window and runs `act` on the dialog, which
    // must close it.
    void onPortSetup(const std::function<void(PortSetupDialog&)>& act) {
        // Records whether Port Setup appeared at all, because the watcher runs only if some modal
        // shows.
        bool seen = false;
        ModalWatcher watcher([&](QWidget* modal) {
            auto* dialog = asPortSetup(modal);
            // Any other modal is closed so that it cannot block the menu action.
            if (!dialog) {
                modal->close();
                return;
            }
            seen = true;
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog, patienceMs));
            act(*dialog);
            // Rejects the dialog if `act` left it open, so the modal loop ends and trigger()
            // returns.
            if (dialog->isVisible()) dialog->reject();
        });
        controls().portsMenu->trigger();
        EXPECT_TRUE(seen) << "no Port Setup dialog";
    }

    // Builds a dialog directly, without the window, on the same map path. The detection lambda
    // reads `detected` at each call, so a Refresh sees later changes. Returning the QDialog by
    // value relies on C++17 guaranteed copy elision, since it cannot be copied.
    PortSetupDialog dialog(int chosenEntry = 1) {
        return PortSetupDialog(
            path("KORVEL_PORTS.TXT"), [this] { return detected; }, chosenEntry,
            options().showMessage);
    }

    // Entry numbers start at 1, while the combo's item indices start at 0.
    std::string tooltipOf(int number) const {
        return controls().combo1->itemData(number - 1, Qt::ToolTipRole).toString().toStdString();
    }
};

// With no map, entry 1 takes the one port found and entry 2 falls back to /dev/ttyS1. Across the
// tests, entry n defaults to /dev/ttyS(n-1), as entry 3 showing /dev/ttyS2 shows.
TEST_F(PortSetup, OneAdapterAndNoMapMakeComOneReachIt) {
    EXPECT_EQ(tooltipOf(1), "/dev/ttyUSB0 (FT232R USB UART, FTDI, serial A50285BI)");
    EXPECT_EQ(tooltipOf(2), "/dev/ttyS1");
    // The combo's own tooltip lists every entry, one "Com N: ..." line each.
    EXPECT_TRUE(controls().combo1->toolTip().startsWith(
        "Com 1: /dev/ttyUSB0 (FT232R USB UART, FTDI, serial A50285BI)\nCom 2: /dev/ttyS1\n"));
}

TEST_F(PortSetup, TypingIntoTheChosenEntryAndEnterSavesIt) {
    // Index 2 is entry 3, so the dialog opens on the Com3 field with its current device selected
    // and typing replaces it.
    controls().combo1->setCurrentIndex(2);
    onPortSetup([&](PortSetupDialog& d) {
        QComboBox* chosen = d.field(3);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "Com3Field");
        EXPECT_EQ(chosen->lineEdit()->selectedText().toStdString(), "/dev/ttyS2");
        QTest::keyClicks(QApplication::focusWidget(), "/dev/pts/99999");
        // A typed device that does not exist is shown as "not present" while it is typed.
        EXPECT_EQ(d.details(3)->text().toStdString(), "not present");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    const QByteArray saved = mapFile();
    // Only the changed entry is written, and the saved file ends with its line.
    EXPECT_TRUE(saved.endsWith("\nCOM3=/dev/pts/99999\n")) << saved.data();
    EXPECT_FALSE(saved.contains("COM1")) << "an entry left at its default stays out of the file";
    // The window's port list uses the saved map as soon as the dialog closes.
    EXPECT_EQ(tooltipOf(3), "/dev/pts/99999") << "the map took effect at once";
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortSetup, EscapeChangesNothing) {
    const QByteArray before = "# my bench\nCOM2=/dev/ttyACM0\n";
    writeMapFile(before);
    // Rebuilds the window so that it reads the map just written.
    window = makeWindow();
    controls().combo1->setCurrentIndex(1);
    onPortSetup([&](PortSetupDialog& d) {
        EXPECT_EQ(d.field(2)->currentText().toStdString(), "/dev/ttyACM0");
        QTest::keyClicks(QApplication::focusWidget(), "/dev/ttyUSB5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    // Escape leaves the file byte for byte as it was.
    EXPECT_EQ(mapFile(), before);
    EXPECT_EQ(tooltipOf(2), "/dev/ttyACM0");
}

TEST_F(PortSetup, CommentAndUnknownLinesSurviveASave) {
    // CRLF line endings, a comment and an unknown SPEED line are written.
    writeMapFile("# my bench\r\nSPEED=1\r\nCOM2=/dev/ttyACM0\r\n");
    auto d = dialog(1);
    d.show();
    d.field(1)->setEditText("/dev/ttyUSB5");
    // Emptying entry 2's field drops its COM2 line from the file.
    d.field(2)->setEditText("");
    QTest::keyClick(d.field(1), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // COM1 takes COM2's place, and the kept lines keep their CRLF endings.
    EXPECT_EQ(mapFile(), "# my bench\r\nSPEED=1\r\nCOM1=/dev/ttyUSB5\r\n");
}

#ifndef _WIN32
// A FIFO in the map's place would keep the window from ever appearing; it
// starts with the ports found instead, says so once it is up, and Port Setup
// will not replace the FIFO.
TEST_F(PortSetup, AMapThatIsNoFileIsNotReadAndTheWindowSaysSoOnce) {
    // The old window is destroyed before the FIFO replaces the map path.
    window.reset();
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("KORVEL_PORTS.TXT")).constData(), 0600), 0);
    window = makeWindow();
    EXPECT_EQ(tooltipOf(1), "/dev/ttyUSB0 (FT232R USB UART, FTDI, serial A50285BI)");
    // The window starts from the ports found and holds its message back until it is shown.
    EXPECT_TRUE(messages.empty()) << "nothing is said before the window shows";

    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, patienceMs));
    EXPECT_EQ(messages[0].text,
              "The port map " + QDir::toNativeSeparators(path("KORVEL_PORTS.TXT")).toStdString() +
                  " was not read: it is not a regular file.");
    EXPECT_EQ(messages[0].title, window->windowTitle().toStdString());
    window->hide();
    window->show();
    // Gives a second message time to appear, so that "said once" is really checked.
    QTest::qWait(50);
    EXPECT_EQ(messages.size(), 1u) << "said once";

    messages.clear();
    auto d = dialog(1);
    d.field(1)->setEditText("/dev/ttyUSB5");
    // Saving over the FIFO reports it in the informative text and leaves the FIFO in place.
    d.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].informativeText, "It is not a regular file.");
    EXPECT_FALSE(QFileInfo(path("KORVEL_PORTS.TXT")).isFile());
}
#endif

// The reset column shows what the map says and writes " reset=" only where
// one is chosen; a row at its default device that gets a reset is written.
TEST_F(PortSetup, TheResetColumnRoundTripsThroughTheMap) {
    writeMapFile("# bench\r\nCOM1=/dev/ttyUSB0 reset=rts\r\nCOM3=/dev/ttyACM0\r\n");
    {
        auto d = dialog(1);
        // Four reset choices. Index 0 is "none", as the dialog reopened on the saved file shows.
        ASSERT_EQ(d.reset(1)->count(), 4);
        EXPECT_EQ(d.reset(1)->currentText().toStdString(), "RTS");
        EXPECT_EQ(d.reset(3)->currentText().toStdString(), "none");
        d.reset(1)->setCurrentIndex(0);
        d.reset(2)->setCurrentIndex(d.reset(2)->findText("DTR"));
        d.reset(3)->setCurrentIndex(d.reset(3)->findText("both"));
        d.accept();
    }
    // COM1 loses its reset in place and COM3 gains reset=both in place. COM2, which is not in the
    // file and sits at its default /dev/ttyS1, is written at the end because a reset was chosen;
    // the file keeps lowercase names where the dialog shows "DTR".
    EXPECT_EQ(mapFile(), "# bench\r\nCOM1=/dev/ttyUSB0\r\nCOM3=/dev/ttyACM0 reset=both\r\n"
                         "COM2=/dev/ttyS1 reset=dtr\r\n");
    auto again = dialog(1);
    EXPECT_EQ(again.reset(1)->currentText().toStdString(), "none");
    EXPECT_EQ(again.reset(2)->currentText().toStdString(), "DTR");
    EXPECT_EQ(again.reset(3)->currentText().toStdString(), "both");
}

TEST_F(PortSetup, OffersEachPortFoundByBothItsPaths) {
    // The board is detected before the adapter, yet the adapter's two paths come first in the
    // list.
    detected = {board, adapter};
    auto d = dialog(2);
    QComboBox* field = d.field(2);
    // Two ports found, each offered by its device path and by its by-id path, so four items; item
    // 3 is the board's by-id path.
    ASSERT_EQ(field->count(), 4);
    EXPECT_EQ(field->itemText(0).toStdString(),
              "/dev/ttyUSB0 (FT232R USB UART, FTDI, serial A50285BI)");
    EXPECT_EQ(field->itemText(1).toStdString(),
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 "
              "(FT232R USB UART, FTDI, serial A50285BI)");
    EXPECT_EQ(field->itemText(2).toStdString(), "/dev/ttyACM0 (Board, serial 9)");
    // Once an item is chosen, the field holds just its path, and the details label holds the
    // description.
    field->setCurrentIndex(1);
    EXPECT_EQ(field->currentText().toStdString(),
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(d.details(2)->text().toStdString(), "FT232R USB UART, FTDI, serial A50285BI");
}

TEST_F(PortSetup, RefreshFindsNewPortsAndKeepsWhatWasTyped) {
    detected = {};
    auto d = dialog(1);
    EXPECT_EQ(d.field(1)->currentText().toStdString(), "/dev/ttyS0");
    // With no ports found, the field shows the default device and its list is empty.
    EXPECT_EQ(d.field(1)->count(), 0);
    d.field(4)->setEditText("/dev/pts/3");

    detected = {adapter};
    QTest::mouseClick(d.refreshButton(), Qt::LeftButton);
    // Entry 1 was never edited, so it moves to the adapter once Refresh finds it, with both of the
    // adapter's paths listed; the typed COM4 stays.
    EXPECT_EQ(d.field(1)->currentText().toStdString(), "/dev/ttyUSB0")
        << "an untouched entry follows the ports";
    EXPECT_EQ(d.field(1)->count(), 2);
    EXPECT_EQ(d.details(1)->text().toStdString(), "FT232R USB UART, FTDI, serial A50285BI");
    EXPECT_EQ(d.field(4)->currentText().toStdString(), "/dev/pts/3");
    // The dialog was never shown here, so the check is that Refresh did not accept it.
    EXPECT_TRUE(d.isVisible() || !d.result()) << "Refresh does not close the dialog";

    d.accept();
    // A new map starts with two fixed comment lines and holds only the entry that differs from its
    // default.
    EXPECT_EQ(mapFile(), "# The device each entry of the port list opens; File > Ports edits it.\n"
                         "# An entry not named here takes the next serial port found.\n"
                         "COM4=/dev/pts/3\n");
}

TEST_F(PortSetup, RoundTripThroughTheMapFile) {
    detected = {board, adapter};
    // Rebuilds the window so that it sees both ports.
    window = makeWindow();
    onPortSetup([&](PortSetupDialog& d) {
        d.field(2)->setCurrentIndex(3); // the board's by-id path
        d.field(5)->setEditText("/dev/ttyUSB9");
        d.accept();
    });
    onPortSetup([&](PortSetupDialog& d) {
        // The board's port is taken by entry 2, so entry 1 gets the adapter and entry 3 falls back
        // to its default /dev/ttyS2.
        EXPECT_EQ(d.field(1)->currentText().toStdString(), "/dev/ttyUSB0");
        EXPECT_EQ(d.field(2)->currentText().toStdString(),
                  "/dev/serial/by-id/usb-Mid_Board_9-if00");
        EXPECT_EQ(d.field(3)->currentText().toStdString(), "/dev/ttyS2");
        EXPECT_EQ(d.field(5)->currentText().toStdString(), "/dev/ttyUSB9");
        d.reject();
    });
    EXPECT_EQ(tooltipOf(1), "/dev/ttyUSB0 (FT232R USB UART, FTDI, serial A50285BI)");
    // The window's tooltip describes a by-id path like the device path it names.
    EXPECT_EQ(tooltipOf(2), "/dev/serial/by-id/usb-Mid_Board_9-if00 (Board, serial 9)");
    EXPECT_EQ(tooltipOf(5), "/dev/ttyUSB9");
}

TEST_F(PortSetup, AltFThenPOpensIt) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), patienceMs));
    bool opened = false;
    ModalWatcher watcher([&](QWidget* modal) {
        opened = asPortSetup(modal) != nullptr;
        modal->close();
    });
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    // The File menu is found by its object name and must be visible before P is pressed in it.
    auto* fileMenu = window->menuBar()->findChild<QMenu*>("FileMenu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileMenu->isVisible(); }, patienceMs));
    QTest::keyClick(fileMenu, Qt::Key_P);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, patienceMs));
}

TEST_F(PortSetup, AMissingDeviceIsExplainedBelowTheMessage) {
    // Maps entry 1 to a device path that does not exist under the test folder.
    writeMapFile("COM1=" + path("ttyMissing").toUtf8() + "\n");
    QFile hex(path("app.hex"));
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.write(":0400000001020304F2\r\n:00000001FF\r\n");
    hex.close();
    const auto& c = controls();
    // Checks the flash box and names a small hex file, so that command2 needs the mapped port and
    // fails to open it.
    QTest::mouseClick(c.flashCheck, Qt::LeftButton);
    c.text1->setText(path("app.hex"));

    c.command2->click();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, texts::accessPortError);
    const QString detail = QString::fromStdString(messages[0].informativeText);
    // The detail names the device and the error first, points to File > Ports, and ends with the
    // list of ports found.
    EXPECT_TRUE(detail.startsWith(path("ttyMissing") + ": no such device")) << detail.toStdString();
    EXPECT_TRUE(detail.contains("File > Ports")) << detail.toStdString();
    EXPECT_TRUE(detail.endsWith("Serial ports found on this machine:\n"
                                "/dev/ttyUSB0 (FT232R USB UART, FTDI, serial A50285BI)"))
        << detail.toStdString();
}

TEST(MessageBox, ShowsTheInformativeTextUnderTheMessage) {
    std::string shownText;
    std::string shownDetail;
    ModalWatcher watcher([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shownText = box->text().toStdString();
            shownDetail = box->informativeText().toStdString();
        }
        modal->close();
    });
    // Shows a box with no parent; the watcher reads its text and informative text before closing
    // it.
    showMessageBox(nullptr, Message{texts::accessPortError, "Korvel_Bootloader", Buttons::Ok,
                                    Icon::Exclamation, "/dev/ttyUSB3: no such device"});
    EXPECT_EQ(shownText, texts::accessPortError);
    EXPECT_EQ(shownDetail, "/dev/ttyUSB3: no such device");
}

} // namespace
} // namespace korvel::testing
