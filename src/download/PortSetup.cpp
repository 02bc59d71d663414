// Second stage: the busy window, the line settings and the open port; and the
// receiving tools that the handshake and the transfer are built from.
#include "Downloader.h"
#include "LineSettings.h"
#include "Texts.h"

namespace korvel {

void Downloader::setUpPort() {
    state_.cancelRequested = false;
    view_.showBusyArrangement();
    view_.setStatus(texts::initializingPort);

    // The selection stage's route stays armed while an old port is closed and
    // the line is configured.
    if (link_.isOpen()) link_.close();
    link_.setXonXoff();
    if (const auto settings = lineSettingsFor(view_.speedPosition()))
        link_.setLineSettings(*settings);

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
Downloader::StageEnd Downloader::waitForReadyReply() {
    const auto start = clock_.read();
    while (!received(state_.markers.readyReply) && secondsSince(start) < 3) {
        if (state_.cancelRequested) return finish(Outcome::Cancelled);
        waitAndAppend();
    }
    return {};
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
