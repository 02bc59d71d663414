#include "ConsoleView.h"

#include "ProgressBar.h"
#include "Texts.h"

namespace korvel::cli {

namespace {

// Often enough for a person, rare enough for a program reading the report.
constexpr auto progressInterval = std::chrono::milliseconds(250);

// The window's words where they mean nothing on a command line, in
// korvel-load's own; every other text as the window shows it.
std::string commandLineText(const std::string& windowText, const Selection& selection) {
    if (windowText != texts::checkBoxToDownload) return windowText;
    if (selection.controlPackage)
        return "Only the bootloader's version was read: the control package " +
               selection.controlPackageFile + " names no file.";
    return "Only the bootloader's version was read: no --flash, --eeprom or --package was "
           "given.";
}

// What the window cannot say because it is the command's to fix.
std::string commandLineReason(const Message& message, const Selection& selection) {
    if (message.text == texts::wrongBootloader && !selection.controlPackage)
        return "The bootloader that answered is the package kind: give --package FILE.hct.";
    return message.informativeText;
}

// The window's count label stands beside its status; a line of its own says both.
bool awaitsCount(const std::string& status) {
    return status == texts::sendingFlash || status == texts::sendingEeprom;
}

// The version label before the version is known: its words without a number.
bool saysNoVersion(const std::string& label) {
    return label == texts::bootloaderVersionLabel || label == texts::productVersionLabel;
}

} // namespace

ConsoleView::ConsoleView(Selection selection, bool quiet, DownloadState& state, Console& console,
                         LineQuestions& questions, EventPump& pump, Interrupts& interrupts,
                         TargetReport& report)
    : selection_(std::move(selection)), quiet_(quiet), state_(state), console_(console),
      questions_(questions), pump_(pump), interrupts_(interrupts), report_(report) {}

bool ConsoleView::isTicked(ContentBox box) {
    switch (box) {
    case ContentBox::Flash:
        return selection_.flash;
    case ContentBox::Eeprom:
        return selection_.eeprom;
    case ContentBox::ControlPackage:
        return selection_.controlPackage;
    }
    return false;
}

void ConsoleView::untickEepromBox() {
    selection_.eeprom = false;
}

std::string ConsoleView::fieldText(FileField field) {
    switch (field) {
    case FileField::Application:
        return selection_.applicationFile;
    case FileField::Eeprom:
        return selection_.eepromFile;
    case FileField::ControlPackage:
        return selection_.controlPackageFile;
    }
    return {};
}

void ConsoleView::setFieldText(FileField field, const std::string& text) {
    switch (field) {
    case FileField::Application:
        selection_.applicationFile = text;
        break;
    case FileField::Eeprom:
        selection_.eepromFile = text;
        break;
    case FileField::ControlPackage:
        selection_.controlPackageFile = text;
        break;
    }
}

void ConsoleView::setStatus(const std::string& text) {
    // The busy arrangement empties the status line; an empty line says nothing.
    if (text.empty()) return;
    report_.status(text);
    if (quiet_) return;
    console_.line(awaitsCount(text) ? text + std::to_string(state_.linesRemaining) : text);
}

void ConsoleView::setVersionLabel(const std::string& text) {
    versionLabel_ = text;
    printVersionLabelIfChanged();
}

void ConsoleView::showVersionLabel() {
    versionLabelShown_ = true;
    printVersionLabelIfChanged();
}

void ConsoleView::printVersionLabelIfChanged() {
    if (!versionLabelShown_ || versionLabel_ == versionLabelPrinted_) return;
    if (saysNoVersion(versionLabel_)) return;
    versionLabelPrinted_ = versionLabel_;
    report_.version(versionLabel_);
    if (!quiet_) console_.line(versionLabel_);
}

void ConsoleView::startCountRefresh() {
    progressRunning_ = true;
    progressBar_ = !quiet_ && console_.isTerminal();
    progressStart_ = std::chrono::steady_clock::now();
    showProgress();
}

void ConsoleView::stopCountRefresh() {
    if (!progressRunning_) return;
    showProgress();
    if (progressBar_) console_.endRedrawnLine();
    progressRunning_ = false;
}

void ConsoleView::showIdleArrangement() {
    if (progressRunning_ && progressBar_) console_.endRedrawnLine();
    progressRunning_ = false;
}

void ConsoleView::showProgress() {
    // The count starts one below the number of lines and ends at -1.
    const int lineCount = state_.lineTotal + 1;
    const int linesDone = state_.lineTotal - state_.linesRemaining;
    progressShown_ = std::chrono::steady_clock::now();
    report_.progress(state_.fileKind, linesDone, lineCount);
    if (progressBar_)
        console_.redraw(progressBarText({linesDone, lineCount, progressShown_ - progressStart_}));
}

Answer ConsoleView::showMessage(const Message& message) {
    if (message.buttons == Buttons::YesNo) {
        const Answer answer = questions_.answer(message.text);
        report_.message(message, answer);
        return answer;
    }
    Message said = message;
    said.text = commandLineText(message.text, selection_);
    said.informativeText = commandLineReason(message, selection_);
    report_.message(said);
    console_.line(said.text);
    // What the window says below the message, the console says on the next line.
    if (!said.informativeText.empty()) console_.line(said.informativeText);
    return Answer::Yes;
}

void ConsoleView::processWaitingEvents() {
    pump_.processWaitingEvents();
    if (interrupts_.abandonRequested()) throw DownloadAbandoned();
}

void ConsoleView::processPendingEvents() {
    if (interrupts_.abandonRequested()) throw DownloadAbandoned();
    pump_.processPendingEvents();
    if (interrupts_.abandonRequested()) throw DownloadAbandoned();
    if (progressRunning_ && std::chrono::steady_clock::now() - progressShown_ >= progressInterval)
        showProgress();
}

} // namespace korvel::cli
