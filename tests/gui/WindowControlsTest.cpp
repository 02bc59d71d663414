/*
 * Checks the main window's controls, each test on a fresh MainWindow from WindowFixture, which
 * records messages instead of showing them. Tests reach the widgets through controls() and drive
 * them by QTest clicks and keys, by direct calls to showBusyArrangement and showIdleArrangement,
 * or by setChecked. QSignalSpy counts clicks, and the size of `messages` shows how often a started
 * download checked the selection and refused. The content-box rules are table-driven: each BoxCase
 * sets the three boxes, clicks the box its member pointer names and compares all three afterwards.
 */
#include "Arrangements.h"
#include "FileNameField.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace korvel::testing {
namespace {

using WindowControls = WindowFixture;

TEST_F(WindowControls, StartUpState) {
    const auto& c = controls();
    EXPECT_TRUE(c.controlCheck->isChecked());
    EXPECT_FALSE(c.flashCheck->isChecked());
    EXPECT_FALSE(c.eepromCheck->isChecked());
    EXPECT_EQ(c.label2->text(), "Idle");
    EXPECT_EQ(c.combo1->count(), 8);
    EXPECT_EQ(c.combo1->currentText(), "Com 1");
    EXPECT_EQ(c.combo2->currentText(), "19200");
    // objectName in the failure message tells which of the five widgets was not hidden.
    for (QWidget* hidden : {static_cast<QWidget*>(c.label5), static_cast<QWidget*>(c.combo2),
                            static_cast<QWidget*>(c.command4), static_cast<QWidget*>(c.label14),
                            static_cast<QWidget*>(c.label16)})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // One place for both; drawn at 168, 136, 193 x 33, further and larger
    // only where the font in use needs more room for the window's texts.
    EXPECT_EQ(c.command2->geometry(), c.command6->geometry());
    // EXPECT_GE rather than EXPECT_EQ, so a larger font may move or grow the start buttons without
    // failing.
    for (QPushButton* start : {c.command2, c.command6}) {
        EXPECT_FALSE(start->isHidden());
        EXPECT_TRUE(start->isEnabled());
        EXPECT_GE(start->x(), 168);
        EXPECT_GE(start->y(), 136);
        EXPECT_GE(start->width(), 193);
        EXPECT_GE(start->height(), 33);
    }
}

// One click on a content box, with the three box states before it and the three expected after it.
struct BoxCase {
    const char* name;
    bool flash, eeprom, control; // before
    // A pointer to member of MainWindowControls; the test reaches the box to click through
    // `c.*t.box`.
    QCheckBox* MainWindowControls::*box;
    bool flashAfter, eepromAfter, controlAfter;
    // Lets gtest print a failing case by its name instead of by its raw bytes.
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class ContentBoxRules : public WindowFixture, public ::testing::WithParamInterface<BoxCase> {};

// The user's click on the box named by the case.
TEST_P(ContentBoxRules, ClickLeavesTheBoxesAsExpected) {
    const auto& c = controls();
    const BoxCase& t = GetParam();
    // The box rules also run on setChecked, so setting flash and eeprom could change control; the
    // ASSERT makes sure the starting state is the case's before the click.
    c.controlCheck->setChecked(t.control);
    c.flashCheck->setChecked(t.flash);
    c.eepromCheck->setChecked(t.eeprom);
    ASSERT_EQ(c.controlCheck->isChecked(), t.control) << "set-up";

    QTest::mouseClick(c.*t.box, Qt::LeftButton);

    EXPECT_EQ(c.flashCheck->isChecked(), t.flashAfter);
    EXPECT_EQ(c.eepromCheck->isChecked(), t.eepromAfter);
    EXPECT_EQ(c.controlCheck->isChecked(), t.controlAfter);
}

// Fields read before, box, after: e.g. TickPackageUnticksBoth starts with flash 1, eeprom 1,
// control 0, clicks control and expects 0, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Clicks, ContentBoxRules,
    ::testing::Values(
        BoxCase{"TickFlashUnticksPackage", 0, 0, 1, &MainWindowControls::flashCheck, 1, 0, 0},
        BoxCase{"TickEepromUnticksPackage", 0, 0, 1, &MainWindowControls::eepromCheck, 0, 1, 0},
        BoxCase{"TickPackageUnticksBoth", 1, 1, 0, &MainWindowControls::controlCheck, 0, 0, 1},
        BoxCase{"UntickFlashChangesNothingElse", 1, 1, 0, &MainWindowControls::flashCheck, 0, 1, 0},
        BoxCase{"UntickPackageLeavesAllUnticked", 0, 0, 1, &MainWindowControls::controlCheck, 0, 0,
                0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowControls, ProgramChangesRunTheBoxRulesToo) {
    const auto& c = controls();
    c.flashCheck->setChecked(true);
    c.eepromCheck->setChecked(true);
    // Ticking a box by code already unticked control, with no click.
    EXPECT_FALSE(c.controlCheck->isChecked());

    window->resetDefaults(); // ticks Control Package last
    EXPECT_TRUE(c.controlCheck->isChecked());
    EXPECT_FALSE(c.flashCheck->isChecked());
    EXPECT_FALSE(c.eepromCheck->isChecked());
}

TEST_F(WindowControls, BusyArrangementLeavesOnlyCancelAndThePackageRow) {
    const auto& c = controls();
    c.label2->setText("Initializing the com port");
    // Set here and expected false at the end: the busy arrangement clears a leftover cancel
    // request.
    window->downloadState().cancelRequested = true;

    showBusyArrangement(c, window->downloadState());

    for (QWidget* off : std::initializer_list<QWidget*>{
             c.command1, c.command2, c.command3, c.command5, c.command6, c.command7, c.text1,
             c.text11, c.combo1, c.combo2, c.eepromCheck, c.flashCheck})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    for (QWidget* on :
         std::initializer_list<QWidget*>{c.command4, c.controlCheck, c.text100, c.command100})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    // The menus stay usable during a download, so the window can still be left or its info shown.
    EXPECT_TRUE(c.exitMenu->isEnabled());
    EXPECT_TRUE(c.infoMenu->isEnabled());
    EXPECT_TRUE(c.command2->isHidden());
    EXPECT_TRUE(c.command6->isHidden());
    EXPECT_FALSE(c.command4->isHidden());
    // Qt keeps raised widgets last among their siblings, so Cancel is drawn over the start buttons
    // that share its place.
    EXPECT_EQ(c.frame4->children().last(), c.command4) << "Cancel raised above its place";
    EXPECT_EQ(c.label2->text(), "");
    EXPECT_FALSE(window->downloadState().cancelRequested);
}

TEST_F(WindowControls, IdleArrangementKeepsOnlyTheWaitButtonAndTheStatusText) {
    const auto& c = controls();
    // Starts from busy, so the idle arrangement has to undo every change that the busy arrangement
    // made.
    showBusyArrangement(c, window->downloadState());
    c.label2->setText("Flash File successfully downloaded.");
    c.label14->setText("12");
    c.label14->show();

    showIdleArrangement(c);

    for (QWidget* on : std::initializer_list<QWidget*>{
             c.command1, c.command3, c.command5, c.command6, c.command7, c.text1, c.text11,
             c.combo1, c.combo2, c.eepromCheck, c.flashCheck})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    // Of the two start buttons only command6 comes back; command2 stays hidden and disabled.
    EXPECT_TRUE(c.command2->isHidden());
    EXPECT_FALSE(c.command2->isEnabled());
    EXPECT_FALSE(c.command6->isHidden());
    EXPECT_TRUE(c.command4->isHidden());
    EXPECT_TRUE(c.label14->isHidden());
    EXPECT_EQ(c.label14->text(), "");
    // The status text of the finished download survives, while the count in label14 is cleared.
    EXPECT_EQ(c.label2->text(), "Flash File successfully downloaded.");
}

TEST_F(WindowControls, EnterStartsAJumpDownloadOnlyWhileTheJumpButtonIsThere) {
    const auto& c = controls();
    // Enter in the file field clicks command2; with no control file chosen, the download refuses
    // with the one recorded message.
    QSignalSpy jumps(c.command2, &QPushButton::clicked);
    QTest::keyClick(c.text1, Qt::Key_Return);
    EXPECT_EQ(jumps.count(), 1);
    ASSERT_EQ(messages.size(), 1u) << "the download checked the selection";
    EXPECT_EQ(messages[0].text, "Please, Select Control file ! ");

    showIdleArrangement(c);
    c.text1->setFocus(); // the refusal gave it to the Browse button, which Enter would click
    QTest::keyClick(c.text1, Qt::Key_Return);
    // With command2 hidden and disabled, Enter clicks nothing: the count and the messages stay at
    // one.
    EXPECT_EQ(jumps.count(), 1);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WindowControls, AccessKeysClickTheirButtons) {
    const auto& c = controls();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), patienceMs));
    QSignalSpy jumps(c.command2, &QPushButton::clicked);
    QSignalSpy waits(c.command6, &QPushButton::clicked);

    // A button pressed by its access key shows itself pressed briefly first.
    QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
    // Alt+D clicks command2 and Alt+W clicks command6; the tests wait for each spy because the
    // click arrives after the pressed look.
    EXPECT_TRUE(QTest::qWaitFor([&] { return jumps.count() == 1; }, patienceMs));
    QTest::keyClick(window.get(), Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return waits.count() == 1; }, patienceMs));
    EXPECT_EQ(messages.size(), 2u) << "each start checked the selection";

    // Alt+X ends the window, seen as it becoming invisible.
    QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, patienceMs));
}

TEST_F(WindowControls, EscapeCancelsOnceDuringADownload) {
    const auto& c = controls();
    showBusyArrangement(c, window->downloadState());
    QSignalSpy cancels(c.command4, &QPushButton::clicked);

    // Keys go to text100, which the busy arrangement leaves enabled; the first Escape requests the
    // cancel and disables Cancel.
    QTest::keyClick(c.text100, Qt::Key_Escape);
    EXPECT_TRUE(window->downloadState().cancelRequested);
    EXPECT_FALSE(c.command4->isEnabled());
    QTest::keyClick(c.text100, Qt::Key_Escape);
    // The second Escape finds Cancel disabled, so the clicked count stays at one.
    EXPECT_EQ(cancels.count(), 1);
}

TEST_F(WindowControls, HiddenSettingsCommandsAreThereButUnreachable) {
    const auto& c = controls();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), patienceMs));
    bool dialogOpened = false;
    // Closes any modal that opens, so a wrongly opened dialog fails the test instead of blocking
    // it in exec().
    ModalWatcher watcher([&](QWidget* modal) {
        dialogOpened = true;
        modal->close();
    });

    for (QAction* hidden : {c.openMenu, c.saveMenu, c.defaultMenu})
        EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(c.openMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(c.saveMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QSignalSpy opens(c.openMenu, &QAction::triggered);
    QSignalSpy saves(c.saveMenu, &QAction::triggered);
    // The shortcuts are set on invisible actions, so Ctrl+O and Ctrl+S must trigger neither
    // action.
    QTest::keyClick(c.text1, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(c.text1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(opens.count() + saves.count(), 0);
    EXPECT_FALSE(dialogOpened);
}

// A long status text runs beneath the count and the version labels: they hide
// that part of it instead of both being drawn into each other.
TEST_F(WindowControls, CountAndVersionHideTheStatusTextBeneathThem) {
    const auto& c = controls();
    window->show();
    c.label14->setText("108");
    c.label14->show();
    c.label16->setText("BootLoader Version: 1.3");
    c.label16->show();
    auto picture = [&](const QString& status) {
        c.label2->setText(status);
        return c.frame5->grab().toImage();
    };
    // The empty status is the reference picture for the labels' rectangles.
    const QImage alone = picture("");
    const QImage beneath =
        picture("Opening the file /home/user/firmware/" + QString(80, 'W') + ".hex.");
    for (const QLabel* above : {c.label14, c.label16}) {
        const QRect place = above->geometry();
        // Each label's rectangle looks the same with and without the long status beneath it.
        EXPECT_EQ(beneath.copy(place), alone.copy(place)) << above->objectName().toStdString();
    }
    const QRect status = c.label2->geometry();
    // Without this check an undrawn status would pass the comparisons above.
    EXPECT_NE(beneath.copy(status), alone.copy(status)) << "the status text is drawn";
}

} // namespace
} // namespace korvel::testing
