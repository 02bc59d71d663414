// Second stage: the busy window, the line settings and the open port; and the
// receiving tools that the handshake and the transfer are built from.
#include "Downloader.h"
#include "LineSettings.h"
#include "Texts.h"

namespace korvel {

namespace {
// Beyond the time the rest of a request takes to arrive, what a bootloader
// that answers at once may take before its ready reply follows the active
// character.
constexpr Nanoseconds answerTurnaround = std::chrono::milliseconds(10);
} // namespace

void Downloader::setUpPort() {
    state_.cancelRequested = false;
    view_.showBusyArrangement();
    view_.setStatus(texts::initializingPort);

    // The selection stage's route stays armed while an old port is closed and
    // the line is configured.
    if (link_.isOpen()) link_.close();
    link_.setXonXoff();
    if (settings_.lineSpeed)
        link_.setLineSettings(lineSettingsText(*settings_.lineSpeed));
    else if (const auto settings = lineSettingsFor(view_.speedPosition()))
        link_.setLineSettings(*settings);
    lineSpeed_ = settings_.lineSpeed.value_or(lineSpeedAt(view_.speedPosition()).value_or(0));

    armed_ = Route::AccessPort;
    link_.setPortNumber(view_.portPosition() + 1);
    link_.open();
    armed_ = Route::Transfer;
}

void Downloader::appendWaitingInput() {
    received_ += link_.read();
}

void Downloader::replaceWithWaitingInput() {
    received_ = link_.read();
}

int Downloader::secondsSince(const ClockReading& start) {
    const auto now = clock_.read();
    return static_cast<int>((start.intoSecond + (now.steady - start.steady)) /
                            std::chrono::seconds(1));
}

// Up to the third whole-second boundary for the ready reply, taking input as it
// arrives. A reply that reaches us in pieces (as it does on a real line at low
// speed) is one answer: ending the wait at its first byte would send the next
// request into the middle of it and count a bootloader that did answer as silent.
// In jump mode an active character that arrived after `newActiveFrom` and was
// followed by a moment of silence also ends the wait: the application has
// answered and is restarting into its bootloader, and the rest of the request
// was lost while it did.
Downloader::StageEnd Downloader::waitForReadyReply(std::optional<std::size_t> newActiveFrom) {
    const auto start = clock_.read();
    const MarkerSet& m = state_.markers;
    // A pause after the active character longer than this means no reply follows.
    const auto silence = lineTime(m.readyRequest.size()) + answerTurnaround;
    while (!readyReplyReceived() && secondsSince(start) < 3) {
        if (state_.cancelRequested) return finish(Outcome::Cancelled);
        if (link_.bytesWaiting() > 0) {
            appendWaitingInput();
        } else if (newActiveFrom &&
                   received_.find(m.activeChar, *newActiveFrom) != std::string::npos) {
            link_.waitForInput(silence);
            if (link_.bytesWaiting() == 0) break;
        } else {
            view_.processPendingEvents();
        }
    }
    return {};
}

// The time `characters` take on the line at the set speed (10 bits each).
Nanoseconds Downloader::lineTime(std::size_t characters) const {
    if (lineSpeed_ <= 0) return Nanoseconds(0);
    return std::chrono::duration_cast<Nanoseconds>(std::chrono::seconds(1)) * characters * 10 /
           lineSpeed_;
}

// Takes what has arrived; only when nothing has does it wait for the next event,
// so that input is acted on as soon as it is read.
void Downloader::waitAndAppend() {
    if (link_.bytesWaiting() > 0)
        appendWaitingInput();
    else
        view_.processPendingEvents();
}

} // namespace korvel
