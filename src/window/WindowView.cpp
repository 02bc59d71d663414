/*
 * Carries the download engine's DownloadView calls onto the main window: each method reads or sets
 * one control in MainWindowControls, passing the engine's 8-bit texts through the system encoding.
 * The count label's refresh timer and TransferProgress move together, progress started before the
 * timer and finished after it stops. Every wait and message checks the closing flag before and
 * after handing control away, because the window can begin closing while events or a message box
 * run.
 */
#include "WindowView.h"

#include "Arrangements.h"
#include "EventPump.h"
#include "FileNameField.h"
#include "TransferProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

namespace korvel {

namespace {

// The engine's texts are 8-bit, in the system's encoding like the file names
// they carry.
QString qt(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

} // namespace

WindowView::WindowView(const MainWindowControls& controls, DownloadState& state,
                       QTimer& countRefresh, TransferProgress& progress, EventPump& pump,
                       MessageFunction showMessage, const bool& closing)
    : controls_(controls), state_(state), countRefresh_(countRefresh), progress_(progress),
      pump_(pump), showMessage_(std::move(showMessage)), closing_(closing) {}

// A ContentBox outside the three cases falls through to false, so an unknown box reads as
// unticked.
bool WindowView::isTicked(ContentBox box) {
    switch (box) {
    case ContentBox::Flash:
        return controls_.flashCheck->isChecked();
    case ContentBox::Eeprom:
        return controls_.eepromCheck->isChecked();
    case ContentBox::ControlPackage:
        return controls_.controlCheck->isChecked();
    }
    return false;
}

void WindowView::untickEepromBox() {
    controls_.eepromCheck->setChecked(false);
}

// The EEPROM box and the text11 and command7 controls are enabled and disabled as one row.
void WindowView::setEepromRowEnabled(bool enabled) {
    controls_.eepromCheck->setEnabled(enabled);
    controls_.text11->setEnabled(enabled);
    controls_.command7->setEnabled(enabled);
}

// A FileField outside the three cases falls back to text1, the application field.
FileNameField* WindowView::fieldFor(FileField field) const {
    switch (field) {
    case FileField::Application:
        return controls_.text1;
    case FileField::Eeprom:
        return controls_.text11;
    case FileField::ControlPackage:
        return controls_.text100;
    }
    return controls_.text1;
}

// The field's bytes pass through as they are, without the qt() conversion the labels get.
std::string WindowView::fieldText(FileField field) {
    return fieldFor(field)->bytes();
}

void WindowView::setFieldText(FileField field, const std::string& text) {
    fieldFor(field)->setBytes(text);
}

int WindowView::portPosition() {
    return controls_.combo1->currentIndex();
}
int WindowView::speedPosition() {
    return controls_.combo2->currentIndex();
}
// The reverse of qt(): the title goes back to the local 8-bit encoding the engine's texts use.
std::string WindowView::caption() {
    return controls_.window->windowTitle().toLocal8Bit().toStdString();
}
void WindowView::setStatus(const std::string& text) {
    controls_.label2->setText(qt(text));
}
void WindowView::setVersionLabel(const std::string& text) {
    controls_.label16->setText(qt(text));
}
void WindowView::showVersionLabel() {
    controls_.label16->show();
}
void WindowView::setCountLabel(const std::string& text) {
    controls_.label14->setText(qt(text));
}
void WindowView::showCountLabel() {
    controls_.label14->show();
    progress_.show();
}
// Each file's count label starts its refresh: its progress starts with it.
void WindowView::startCountRefresh() {
    progress_.start();
    countRefresh_.start();
}
// Stop order is the reverse of start order: the timer stops first, then the progress finishes.
void WindowView::stopCountRefresh() {
    countRefresh_.stop();
    progress_.finish();
}
void WindowView::showBusyArrangement() {
    korvel::showBusyArrangement(controls_, state_);
}
void WindowView::showIdleArrangement() {
    korvel::showIdleArrangement(controls_);
}

// The second check matters because closing_ can turn true while the message function runs; the
// answer is then dropped and DownloadAbandoned thrown instead.
Answer WindowView::showMessage(const Message& message) {
    stopIfClosing();
    const Answer answer = showMessage_(message);
    stopIfClosing();
    return answer;
}

void WindowView::focusApplicationBrowse() {
    controls_.command1->setFocus();
}

// Checked before so no events run for a closing window, and after because running them is where a
// close can arrive.
void WindowView::processPendingEvents() {
    stopIfClosing();
    pump_.processPendingEvents();
    stopIfClosing();
}

void WindowView::processWaitingEvents() {
    stopIfClosing();
    pump_.processWaitingEvents();
    stopIfClosing();
}

// closing_ is a reference, so each call reads the owner's flag as it is now, not as it was at
// construction.
void WindowView::stopIfClosing() const {
    if (closing_) throw DownloadAbandoned();
}

} // namespace korvel
