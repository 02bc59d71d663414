// Last stage: each data file line by line, a verdict after every line, and the
// bootloader's word at the end of the file.
#include "Downloader.h"
#include "Numbers.h"
#include "Texts.h"

#include <cstdint>
#include <limits>

namespace korvel {

namespace {

constexpr int sendsPerLine = 3;

// The line counters are 16-bit; leaving that range is a failure, never a wrap.
class CounterOutOfRange : public std::runtime_error {
public:
    CounterOutOfRange() : std::runtime_error("line counter out of range") {}
};

void raise(std::int16_t& counter) {
    if (counter == std::numeric_limits<std::int16_t>::max()) throw CounterOutOfRange();
    ++counter;
}

void lower(std::int16_t& counter) {
    if (counter == std::numeric_limits<std::int16_t>::min()) throw CounterOutOfRange();
    --counter;
}

} // namespace

// Opens one data file and sends it line by line; an EEPROM file goes to the
// bootloader's EEPROM after its select marker.
Downloader::StageEnd Downloader::sendDataFile(FileKind kind) {
    state_.fileKind = kind;
    if (kind == FileKind::Flash) flashFollows_ = false;
    const std::string name =
        view_.fieldText(kind == FileKind::Flash ? FileField::Application : FileField::Eeprom);
    armed_ = Route::OpenFile;
    view_.setStatus(texts::openingFile + name + ".");
    openDataFile(name, OpenFileRole::DataFile);
    armed_ = Route::Transfer;
    if (kind == FileKind::Eeprom) {
        const MarkerSet& m = state_.markers;
        link_.write(flashFollows_ ? m.eepromSelect + "!" : m.eepromSelect);
    }
    countLines();

    view_.setStatus(kind == FileKind::Eeprom ? texts::sendingEeprom : texts::sendingFlash);
    view_.setCountLabel(std::to_string(state_.linesRemaining));
    view_.showCountLabel();
    view_.startCountRefresh();
    if (auto end = sendLines()) return end;

    const FileVerdict verdict = endOfFileCheck();
    // Only the last file's word decides the outcome.
    worstVerdict_ = verdict;
    closeDataFile();
    return {};
}

void Downloader::countLines() {
    std::string line;
    state_.linesRemaining = 0;
    while (!dataFile_->atEnd()) {
        dataFile_->readLine(line);
        raise(state_.linesRemaining);
    }
    lower(state_.linesRemaining);
    state_.lineTotal = state_.linesRemaining;
    dataFile_->rewind();
}

Downloader::StageEnd Downloader::sendLines() {
    std::string line;
    while (!dataFile_->atEnd()) {
        if (state_.cancelRequested) return finish(Outcome::Cancelled);
        dataFile_->readLine(line);
        if (line.empty()) continue; // counted above, but neither sent nor numbered
        sendLine(line);
        if (auto end = askVerdict()) return end;
        lower(state_.linesRemaining);
    }
    return {};
}

void Downloader::sendLine(const std::string& line) {
    for (int sends = 0; sends < sendsPerLine;) {
        link_.write(line);
        replaceWithWaitingInput();
        if (acknowledgedWay()) {
            const auto start = clock_.read();
            while (secondsSince(start) < 3 && !hasVerdict() && !state_.cancelRequested)
                waitAndAppend();
        } else {
            state_.tickCount = 0;
            while (!hasVerdict() && !state_.cancelRequested &&
                   state_.tickCount < DownloadState::tickLimit)
                waitAndAppend();
        }

        if (received(state_.markers.flashWriteFail))
            sends = sendsPerLine;
        else if (!hasAcceptance() && acknowledgedWay())
            ++sends; // the same line again
        else
            sends = sendsPerLine;
    }
}

Downloader::StageEnd Downloader::askVerdict() {
    const MarkerSet& m = state_.markers;
    const char* question = nullptr;
    if (received(m.checksumFail))
        question = texts::checksumQuestion;
    else if (received(m.flashWriteFail))
        question = texts::flashQuestion;
    else if (!hasAcceptance() && acknowledgedWay())
        question = texts::noResponseQuestion;
    if (!question) return {};

    const int lineNumber = state_.lineTotal - state_.linesRemaining + 1;
    const std::string text = question + std::to_string(lineNumber) + texts::continueQuestion;
    if (tell(text, Buttons::YesNo) == Answer::No) {
        rejectedLine_ = lineNumber;
        return finish(Outcome::Stopped, EndReason::LineRejected);
    }
    received_.clear();
    return {};
}

bool Downloader::hasAcceptance() const {
    const MarkerSet& m = state_.markers;
    return received(m.lineAck) || received(m.endMarker) || received(m.successMarker);
}

bool Downloader::hasVerdict() const {
    const MarkerSet& m = state_.markers;
    return hasAcceptance() || received(m.flashWriteFail) || received(m.checksumFail);
}

bool Downloader::acknowledgedWay() const {
    return bootVersion_ >= acknowledgedVersionThreshold;
}

Downloader::FileVerdict Downloader::endOfFileCheck() {
    view_.setCountLabel("0");
    view_.stopCountRefresh();

    // This wait handles no events; it blocks on the line alone.
    const auto deadline = secondBoundary(clock_.read(), 3);
    const std::string& endMarker = state_.markers.endMarker;
    for (auto now = clock_.read().steady; now < deadline && !received(endMarker);
         now = clock_.read().steady) {
        if (link_.bytesWaiting() > 0)
            appendWaitingInput();
        else
            link_.waitForInput(deadline - now);
    }

    if (received(state_.markers.successMarker)) return FileVerdict::Written;
    return received(endMarker) ? FileVerdict::NotWritten : FileVerdict::NoEndMarker;
}

DownloadResult Downloader::reportFiles() {
    switch (worstVerdict_) {
    case FileVerdict::Written: {
        static constexpr const char* successTexts[] = {"", texts::flashSuccess,
                                                       texts::eepromSuccess, texts::bothSuccess};
        tell(successTexts[downloadContent_]);
        return finish(Outcome::Succeeded);
    }
    case FileVerdict::NotWritten:
        tell(texts::fileError);
        return finish(Outcome::Failed, EndReason::FileError);
    case FileVerdict::NoEndMarker:
        break;
    }
    tell(texts::fileErrorNoEnd);
    return finish(Outcome::Failed, EndReason::NoEndMarker);
}

} // namespace korvel
