#include "ConsoleView.h"

#include "ProgressBar.h"

namespace korvel::cli {

namespace {
constexpr auto progressRedrawInterval = std::chrono::milliseconds(200);
}

ConsoleView::ConsoleView(Selection selection, bool quiet, DownloadState& state, Console& console,
                         LineQuestions& questions, EventPump& pump, Interrupts& interrupts)
    : selection_(std::move(selection)), quiet_(quiet), state_(state), console_(console),
      questions_(questions), pump_(pump), interrupts_(interrupts) {}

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
    if (quiet_ || text.empty()) return;
    console_.line(text);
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
    if (quiet_ || !versionLabelShown_ || versionLabel_ == versionLabelPrinted_) return;
    versionLabelPrinted_ = versionLabel_;
    console_.line(versionLabel_);
}

void ConsoleView::startCountRefresh() {
    progressRunning_ = !quiet_ && console_.isTerminal();
    progressStart_ = std::chrono::steady_clock::now();
    if (progressRunning_) drawProgress();
}

void ConsoleView::stopCountRefresh() {
    if (!progressRunning_) return;
    drawProgress();
    console_.endRedrawnLine();
    progressRunning_ = false;
}

void ConsoleView::showIdleArrangement() {
    if (progressRunning_) console_.endRedrawnLine();
    progressRunning_ = false;
}

void ConsoleView::drawProgress() {
    // The count starts one below the number of lines and ends at -1.
    const int lineCount = state_.lineTotal + 1;
    progressDrawn_ = std::chrono::steady_clock::now();
    console_.redraw(progressBarText(
        {state_.lineTotal - state_.linesRemaining, lineCount, progressDrawn_ - progressStart_}));
}

Answer ConsoleView::showMessage(const Message& message) {
    if (message.buttons == Buttons::YesNo) return questions_.answer(message.text);
    console_.line(message.text);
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
    if (progressRunning_ &&
        std::chrono::steady_clock::now() - progressDrawn_ >= progressRedrawInterval)
        drawProgress();
}

} // namespace korvel::cli
