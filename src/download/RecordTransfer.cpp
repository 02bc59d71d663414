// Last stage: each data file line by line, a verdict after every line, and the
// bootloader's word at the end of the file.
#include "Downloader.h"
#include "Numbers.h"
#include "HexLine.h"
#include "RecordMerge.h"
#include "Texts.h"

#include <cstdint>
#include <limits>

namespace korvel {

namespace {

constexpr int sendsPerLine = 3;
// Counting a long file handles waiting events (Cancel, Ctrl-C) this often.
constexpr std::size_t countedBytesBetweenEvents = 256 * 1024;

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
    openTransferLines(name);
    armed_ = Route::Transfer;
    if (settings_.mergeRecords)
        sentLines_ = std::make_unique<PreparedTransferLines>(
            mergeRecords(nonEmptyLines(*sentLines_)));
    dataRecordSent_ = false;
    received_.clear(); // the handshake's reply is no verdict on this file
    if (kind == FileKind::Eeprom) {
        const MarkerSet& m = state_.markers;
        link_.write(flashFollows_ ? m.eepromSelect + marker::flashFollows : m.eepromSelect);
    }
    if (auto end = countLines()) return end;

    view_.setStatus(kind == FileKind::Eeprom ? texts::sendingEeprom : texts::sendingFlash);
    view_.setCountLabel(std::to_string(state_.linesRemaining));
    view_.showCountLabel();
    view_.startCountRefresh();
    if (auto end = sendLines()) return end;

    lastFileVerdict_ = endOfFileCheck();
    if (lastFileVerdict_ == FileVerdict::TargetRestarted)
        return targetRestarted(state_.lineTotal - state_.linesRemaining);
    if (flashFollows_) {
        // Until the bootloader has ended the EEPROM file it would take the
        // flash file's records for EEPROM: with no end marker they stay here.
        if (lastFileVerdict_ == FileVerdict::NoEndMarker) {
            tell(std::string(texts::eepromFileError) + texts::noEndMarkerTail +
                 texts::flashNotSent);
            return finish(Outcome::Failed, EndReason::NoEndMarker);
        }
        // The flash file follows a refused EEPROM file all the same (the
        // bootloader expects it), but the refusal is kept: the download must
        // not end as a success.
        if (lastFileVerdict_ == FileVerdict::NotWritten) eepromFileFailed_ = true;
    }
    closeDataFile();
    return {};
}

// The count is bounded by the 16-bit counter and each line by its longest
// length, so even an endless file ends here; Cancel is heard while it runs.
Downloader::StageEnd Downloader::countLines() {
    std::string line;
    std::size_t bytesSinceEvents = 0;
    state_.linesRemaining = 0;
    while (sentLines_->next(line)) {
        raise(state_.linesRemaining);
        bytesSinceEvents += line.size() + 1;
        if (bytesSinceEvents >= countedBytesBetweenEvents) {
            bytesSinceEvents = 0;
            view_.processWaitingEvents();
            if (state_.cancelRequested) return finish(Outcome::Cancelled);
        }
    }
    lower(state_.linesRemaining);
    state_.lineTotal = state_.linesRemaining;
    sentLines_->rewind();
    return {};
}

Downloader::StageEnd Downloader::sendLines() {
    std::string line;
    while (sentLines_->next(line)) {
        if (state_.cancelRequested) return finish(Outcome::Cancelled);
        if (line.empty()) continue; // counted above, but neither sent nor numbered
        if (isDataRecord(line)) dataRecordSent_ = true;
        if (auto end = sendLine(line)) return end;
        if (auto end = askVerdict()) return end;
        lower(state_.linesRemaining);
    }
    return {};
}

// Up to three sends of one line; Cancel ends the download at once, unless the
// bootloader has already taken the line.
Downloader::StageEnd Downloader::sendLine(std::string_view line) {
    for (int sends = 0; sends < sendsPerLine;) {
        link_.write(line);
        replaceWithWaitingInput();
        waitForVerdict(lineTime(line.size()));
        if (restartAnnounced()) return targetRestarted(lineNumber());
        if (state_.cancelRequested && !hasAcceptance()) return finish(Outcome::Cancelled);

        if (answered(state_.markers.flashWriteFail))
            sends = sendsPerLine;
        else if (!hasAcceptance() && acknowledgedWay())
            ++sends; // the same line again
        else
            sends = sendsPerLine;
    }
    return {};
}

// Both waits start once the line has crossed the line (`onTheLine` after it was
// written): a long record at a low speed takes longer than the wait itself, and
// sending it again while it is still going out would pair verdicts with the
// wrong lines. Input that has already arrived is taken before Cancel is heard.
void Downloader::waitForVerdict(Nanoseconds onTheLine) {
    auto crossed = clock_.read();
    crossed.steady += onTheLine;
    crossed.intoSecond = (crossed.intoSecond + onTheLine) % std::chrono::seconds(1);
    state_.tickCount = 0;

    while (!hasVerdict() && !restartAnnounced()) {
        if (link_.bytesWaiting() > 0) {
            appendWaitingInput();
            continue;
        }
        if (state_.cancelRequested) return;
        if (acknowledgedWay()) {
            if (secondsSince(crossed) >= 3) return;
        } else if (clock_.read().steady < crossed.steady) {
            state_.tickCount = 0; // the short wait's ticks count once the line has crossed
        } else if (state_.tickCount >= DownloadState::tickLimit) {
            return;
        }
        view_.processPendingEvents();
    }
}

Downloader::StageEnd Downloader::askVerdict() {
    const MarkerSet& m = state_.markers;
    const char* question = nullptr;
    if (answered(m.checksumFail))
        question = texts::checksumQuestion;
    else if (answered(m.flashWriteFail))
        question = texts::flashQuestion;
    else if (!hasAcceptance() && acknowledgedWay())
        question = texts::noResponseQuestion;
    if (!question) return {};
    // The user asked to stop: no question after that, whatever the verdict.
    if (state_.cancelRequested) return finish(Outcome::Cancelled);

    const std::string text = question + std::to_string(lineNumber()) + texts::continueQuestion;
    if (tell(text, Buttons::YesNo) == Answer::No) {
        rejectedLine_ = lineNumber();
        return finish(Outcome::Stopped, EndReason::LineRejected);
    }
    received_.clear();
    return {};
}

// The line being sent, counted as the questions count it: non-empty lines from 1.
int Downloader::lineNumber() const {
    return state_.lineTotal - state_.linesRemaining + 1;
}

// What of the input is the bootloader's word on the file: all of it, up to the
// end marker of the download's last file. What follows that end belongs to
// the application the bootloader has just started, whatever bytes it holds.
// After an EEPROM file with a flash file to come, the bootloader stays, and so
// everything it sends counts.
std::string_view Downloader::verdicts() const {
    if (flashFollows_) return received_;
    const std::string& end = state_.markers.endMarker;
    const auto at = received_.find(end);
    return std::string_view(received_).substr(0, at == std::string::npos ? at : at + end.size());
}

bool Downloader::answered(const std::string& marker) const {
    return verdicts().find(marker) != std::string_view::npos;
}

bool Downloader::hasAcceptance() const {
    const MarkerSet& m = state_.markers;
    return answered(m.lineAck) || answered(m.endMarker) || answered(m.successMarker);
}

bool Downloader::hasVerdict() const {
    const MarkerSet& m = state_.markers;
    return hasAcceptance() || answered(m.flashWriteFail) || answered(m.checksumFail);
}

// A bootloader announces itself only when it starts: where a verdict is due,
// the target has restarted (a reset button, a power cut, a port's auto-reset)
// and forgotten the session, and the application it holds is incomplete.
bool Downloader::restartAnnounced() const {
    const MarkerSet& m = state_.markers;
    return answered(m.activeChar) || answered(m.foreignActiveChar);
}

DownloadResult Downloader::targetRestarted(int line) {
    const std::string file = state_.fileKind == FileKind::Eeprom ? "EEPROM" : "flash";
    const std::string where = line > 0
                                  ? "at line " + std::to_string(line) + " of the " + file + " file"
                                  : "at the end of the " + file + " file";
    tell(texts::targetRestartedPrefix + where + texts::targetRestartedTail, Buttons::Ok,
         Icon::Exclamation);
    return finish(Outcome::Failed, EndReason::TargetRestarted);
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
    for (auto now = clock_.read().steady;
         now < deadline && !answered(endMarker) && !restartAnnounced();
         now = clock_.read().steady) {
        if (link_.bytesWaiting() > 0)
            appendWaitingInput();
        else
            link_.waitForInput(deadline - now);
    }

    if (restartAnnounced()) return FileVerdict::TargetRestarted;
    if (answered(state_.markers.successMarker)) return FileVerdict::Written;
    return answered(endMarker) ? FileVerdict::NotWritten : FileVerdict::NoEndMarker;
}

DownloadResult Downloader::reportFiles() {
    if (lastFileVerdict_ == FileVerdict::Written && !eepromFileFailed_) {
        static constexpr const char* successTexts[] = {"", texts::flashSuccess,
                                                       texts::eepromSuccess, texts::bothSuccess};
        tell(successTexts[downloadContent_]);
        return finish(Outcome::Succeeded);
    }
    // Which file failed: the last one sent, the EEPROM file before it, or both.
    std::string text = lastFileVerdict_ == FileVerdict::Written ? texts::eepromFileError
                       : eepromFileFailed_                      ? texts::bothFilesError
                                                                : texts::fileError;
    const bool silentEnd = lastFileVerdict_ == FileVerdict::NoEndMarker;
    if (silentEnd) text += texts::noEndMarkerTail;
    // A bootloader that still waits for a whole application after a cut
    // download ends a flash file without data (the EEPROM file by mistake)
    // with its end marker alone: say why, or the user would send it again.
    if (lastFileVerdict_ == FileVerdict::NotWritten && state_.fileKind == FileKind::Flash &&
        !dataRecordSent_) {
        tell(text, Buttons::Ok, Icon::None, texts::flashFileWithoutData);
        return finish(Outcome::Failed, EndReason::FlashFileWithoutData);
    }
    tell(text);
    return finish(Outcome::Failed, silentEnd ? EndReason::NoEndMarker : EndReason::FileError);
}

} // namespace korvel
