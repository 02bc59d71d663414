// Third stage: reach the bootloader and learn its version.
#include "Downloader.h"
#include "Numbers.h"
#include "Texts.h"

namespace korvel {

namespace {
constexpr int lastTry = 2; // tries are counted from 0: three in all
// An application that answers every jump command but never starts its
// bootloader (a target in a reset loop) restarts the count only this often, and
// only within the time that three unanswered tries would take.
constexpr int maxRestarts = 5;
constexpr int restartWindowSeconds = 9;

// What a version number in the ready reply is written with.
constexpr std::string_view versionCharacters = "0123456789.,+-EeDd \t\r\n";
} // namespace

Downloader::StageEnd Downloader::handshake(StartMode mode) {
    view_.setVersionLabel(texts::bootloaderVersionLabel);
    view_.showVersionLabel();
    received_.clear();
    return mode == StartMode::Wait ? waitModeHandshake() : jumpModeHandshake();
}

Downloader::StageEnd Downloader::waitModeHandshake() {
    const MarkerSet& m = state_.markers;
    replaceWithWaitingInput(); // input left over from before the download is dropped
    received_.clear();
    if (settings_.reset.lines == ResetLines::None) {
        view_.setStatus(texts::waitingForActive);
    } else {
        if (auto end = resetTarget()) return end;
        view_.setStatus(texts::resetBy + std::string(resetLinesText(settings_.reset.lines)) +
                        texts::waitingAfterReset);
    }

    if (auto end = waitForAnnouncement()) return end;

    if (!received(m.activeChar)) {
        tell(texts::wrongBootloader);
        closePortIfOpen();
        view_.showIdleArrangement();
        view_.focusApplicationBrowse();
        return ended(Outcome::Refused, EndReason::WrongBootloader);
    }

    received_.clear();
    for (int n = 0; !readyReplyReceived() && n <= lastTry;) {
        if (state_.cancelRequested) return finish(Outcome::Cancelled);
        ++n;
        view_.setStatus(texts::requestingReady + std::to_string(n));
        appendWaitingInput();
        noteRequest();
        const std::size_t answerFrom = received_.size();
        link_.write(m.readyRequest);
        // An announcement after the request is a bootloader that restarted
        // (the port's opening reset it while an older announcement waited):
        // it never heard the request, which goes again at once.
        if (auto end = waitForReadyReply(answerFrom)) return end;
        appendWaitingInput();
    }
    return {};
}

// Until the user resets the target or cancels, unless the settings set a
// limit (a program that made the reset itself knows when the answer is due).
Downloader::StageEnd Downloader::waitForAnnouncement() {
    const MarkerSet& m = state_.markers;
    const auto limit = settings_.announcementLimit;
    const auto deadline = clock_.read().steady + limit.value_or(Nanoseconds(0));
    const std::size_t keep = std::max(m.activeChar.size(), m.foreignActiveChar.size()) - 1;
    while (!received(m.activeChar) && !received(m.foreignActiveChar)) {
        if (link_.bytesWaiting() > 0) {
            // Only a marker's possible start needs keeping, so noise cannot pile up.
            if (received_.size() > keep) received_.erase(0, received_.size() - keep);
            appendWaitingInput();
        } else if (state_.cancelRequested) {
            return finish(Outcome::Cancelled);
        } else if (limit && clock_.read().steady >= deadline) {
            return noAnnouncement(*limit);
        } else {
            view_.processPendingEvents();
        }
    }
    return {};
}

DownloadResult Downloader::noAnnouncement(Nanoseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    std::string reason = texts::noAnnouncementPrefix + std::to_string(seconds) +
                         (seconds == 1 ? " second" : " seconds");
    if (settings_.reset.lines != ResetLines::None)
        reason += texts::afterResetBy + std::string(resetLinesText(settings_.reset.lines));
    tell(texts::noResponse, Buttons::Ok, Icon::None, reason + ". " + noReplyHint());
    return finish(Outcome::Failed, EndReason::NoBootloader);
}

// A pulse low with a falling edge at its start, whatever state the open left
// the lines in (opening a port asserts them on most systems): released, then
// asserted, then released again, each for the pulse's length. A target reset
// through a capacitor restarts at the assertion, one wired straight at the
// release; what arrives before the assertion is the old program's and goes.
Downloader::StageEnd Downloader::resetTarget() {
    const ResetLines lines = settings_.reset.lines;
    view_.setStatus(texts::resettingTarget + std::string(resetLinesText(lines)) + "...");
    try {
        link_.setResetLines(lines, false);
    } catch (const NoResetLinesError& e) {
        tell(e.device() + texts::noResetLines, Buttons::Ok, Icon::Exclamation);
        return finish(Outcome::Refused, EndReason::NoResetLines);
    }
    holdResetLines(false);
    link_.setResetLines(lines, true);
    holdResetLines(true);
    link_.setResetLines(lines, false);
    return {};
}

// Keeps the lines as they are for the pulse's length, on the line alone (as
// the end-of-file wait does), taking or dropping what arrives meanwhile.
void Downloader::holdResetLines(bool asserted) {
    const auto end = clock_.read().steady + settings_.reset.length;
    for (auto now = clock_.read().steady; now < end; now = clock_.read().steady) {
        if (link_.bytesWaiting() == 0)
            link_.waitForInput(end - now);
        else if (asserted)
            appendWaitingInput();
        else
            link_.read();
    }
}

// Received is never emptied here: everything since the handshake began counts.
Downloader::StageEnd Downloader::jumpModeHandshake() {
    const MarkerSet& m = state_.markers;
    const std::string request = m.jumpCommand + m.readyRequest;
    const auto start = clock_.read();
    std::size_t searchedUpTo = 0;
    int restarts = 0;

    for (int i = 0; !readyReplyReceived() && i <= lastTry; ++i) {
        if (state_.cancelRequested) return finish(Outcome::Cancelled);
        view_.setStatus(texts::requestingAck + std::to_string(i + 1));
        appendWaitingInput();
        noteRequest();
        link_.write(request);
        // Only an active character that is new since the last attempt counts, so
        // a bootloader that never sends its ready reply ends the handshake
        // instead of being asked forever.
        const std::size_t newFrom =
            searchedUpTo >= m.activeChar.size() ? searchedUpTo - m.activeChar.size() + 1 : 0;
        if (auto end = waitForReadyReply(newFrom)) return end;
        appendWaitingInput();

        if (received_.find(m.activeChar, newFrom) != std::string::npos) {
            view_.setStatus(texts::mainCodeResponded);
            view_.showIdleArrangement();
            if (restarts < maxRestarts && secondsSince(start) < restartWindowSeconds) {
                ++restarts;
                i = 0; // the application answered: the count starts again
            }
        }
        searchedUpTo = received_.size();
    }
    return {};
}

// Where the ready reply begins: its marker, after a "V" and its version when
// there is one (a bare marker is an old bootloader's, version 0). It must be
// all the bootloader said: at the start of the input, where the answer to a
// request begins, or right after an active character. A marker behind anything
// else is part of line garbage (at a rate the bootloader was not built for it
// reads as bytes above 0x7F, control characters and stray text), no reply. A
// package reply is held to its own rule instead: its "P" first of all.
std::optional<std::size_t> Downloader::readyReplyStart() const {
    const MarkerSet& m = state_.markers;
    const std::string_view input = received_;
    if (m.readyReply != std::string{marker::standardReady}) {
        const auto at = input.find(m.readyReply);
        return at == std::string_view::npos ? std::nullopt : std::optional(at);
    }
    const auto followsActive = [&](std::size_t at) {
        const auto ends = [&](const std::string& active) {
            return at >= active.size() && input.substr(at - active.size(), active.size()) == active;
        };
        return ends(m.activeChar) || ends(m.foreignActiveChar);
    };
    for (auto at = input.find(m.readyReply); at != std::string_view::npos;
         at = input.find(m.readyReply, at + 1)) {
        std::size_t start = at;
        if (at > 0) {
            const auto mark = input.find_last_not_of(versionCharacters, at - 1);
            if (mark != std::string_view::npos && input[mark] == marker::version) start = mark;
        }
        if (start == 0 || start == requestAnswerFrom_ || followsActive(start)) return start;
    }
    return std::nullopt;
}

// Below "No response": the usual cause when a bootloader is there.
std::string Downloader::noReplyHint() const {
    const std::string rate = lineSpeed_ > 0 ? " at " + std::to_string(lineSpeed_) + " baud" : "";
    return texts::noReplyHintPrefix + rate + texts::noReplyHintTail;
}

// The ready reply decides whether the transfer follows; it carries the version.
Downloader::StageEnd Downloader::evaluateReply() {
    if (!readyReplyReceived()) {
        tell(texts::noResponse, Buttons::Ok, Icon::None, noReplyHint());
        return finish(Outcome::Failed, EndReason::NoBootloader);
    }
    auto end = view_.isTicked(ContentBox::ControlPackage) ? evaluatePackageReply()
                                                          : evaluateStandardReply();
    if (end) return end;
    view_.showVersionLabel();
    return {};
}

Downloader::StageEnd Downloader::evaluatePackageReply() {
    if (received_.find(marker::packageVersion) != 0) {
        tell(texts::notPreparedForPackage);
        return finish(Outcome::Refused, EndReason::NotPackageBootloader);
    }
    bootVersion_ = leadingNumber(std::string_view(received_).substr(1, 4));
    bootVersionText_ = numberText(bootVersion_, settings_.decimalSeparator);
    if (bootVersion_ != state_.packageVersion) {
        tell(texts::packageDoesNotFit);
        return finish(Outcome::Refused, EndReason::PackageMismatch);
    }
    view_.setVersionLabel(texts::productVersionLabel + *bootVersionText_);
    return {};
}

Downloader::StageEnd Downloader::evaluateStandardReply() {
    const std::size_t reply = *readyReplyStart();
    bootVersion_ = received_[reply] == marker::version
                       ? leadingNumber(std::string_view(received_).substr(reply + 1))
                       : 0.0f;
    bootVersionText_ = numberText(bootVersion_, settings_.decimalSeparator);

    if (bootVersion_ < eepromVersionThreshold) {
        if (view_.isTicked(ContentBox::Eeprom)) {
            view_.untickEepromBox();
            view_.setEepromRowEnabled(false);
            tell(texts::eepromNotSupported);
            return finish(Outcome::Refused, EndReason::EepromUnsupported);
        }
        if (state_.fileKind == FileKind::None) return nothingToSendEnd();
        // An old bootloader takes the flash file at once; its label keeps no number.
        state_.fileKind = FileKind::Flash;
        flashFollows_ = true;
        return {};
    }
    view_.setVersionLabel(texts::bootloaderVersionLabel + *bootVersionText_);
    return {};
}

DownloadResult Downloader::nothingToSendEnd() {
    armed_ = Route::None; // from here on failures are ignored
    closePortIfOpen();
    view_.showIdleArrangement();
    tell(texts::checkBoxToDownload);
    view_.focusApplicationBrowse();
    return ended(Outcome::VersionShown);
}

} // namespace korvel
