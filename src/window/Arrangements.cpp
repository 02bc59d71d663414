/*
 * Switches the main window's controls between the idle and busy layouts by showing, hiding,
 * enabling and disabling them. In the idle layout the file fields, combos and checkboxes can be
 * used again. In the busy layout they are locked, and command4 is brought forward.
 */
#include "Arrangements.h"

#include "FileNameField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace korvel {

void showIdleArrangement(const MainWindowControls& c) {
    c.label14->hide();
    c.progressBar1->hide();
    c.label17->hide();
    c.command2->hide();
    c.command6->show();
    c.command4->hide();
    // command2 is disabled as well as hidden, so the idle layout leaves it inert.
    c.command2->setEnabled(false);
    for (QPushButton* b : {c.command1, c.command3, c.command5, c.command6, c.command7})
        b->setEnabled(true);
    c.text1->setEnabled(true);
    c.text11->setEnabled(true);
    // label14 loses its text as well as being hidden, so an old message does not show when it
    // appears again.
    c.label14->clear();
    c.combo1->setEnabled(true);
    c.combo2->setEnabled(true);
    c.eepromCheck->setEnabled(true);
    c.flashCheck->setEnabled(true);
}

void showBusyArrangement(const MainWindowControls& c, DownloadState& state) {
    for (QPushButton* b : {c.command1, c.command2, c.command3, c.command5, c.command6, c.command7})
        b->setEnabled(false);
    c.text1->setEnabled(false);
    c.text11->setEnabled(false);
    c.label2->clear();
    // The reset comes before command4 is enabled, so a cancel from the previous download cannot
    // stop the new one at once.
    state.cancelRequested = false;
    c.command4->show();
    c.command4->setEnabled(true);
    // raise() puts command4 on top of any overlapping sibling, so it is the one that gets the
    // clicks.
    c.command4->raise();
    c.command2->hide();
    c.command6->hide();
    c.combo1->setEnabled(false);
    c.combo2->setEnabled(false);
    c.eepromCheck->setEnabled(false);
    c.flashCheck->setEnabled(false);
}

} // namespace korvel
