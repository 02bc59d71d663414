#include "ConversationBench.h"

#include "DownloadFiles.h"
#include "FuzzCheck.h"
#include "Markers.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace korvel::fuzz {

namespace {

// The scripted target speaks with the host's own names for the protocol's
// characters: it stands in for the far end of the engine's link, and what it
// hears and says is spelled as the engine spells it.
constexpr char readyRequestBytes[] = {marker::readyAsk, marker::readyAnd, marker::jumpCommand};
constexpr std::string_view readyRequest{readyRequestBytes, std::size(readyRequestBytes)};
constexpr std::string_view endOfFileRecord = ":00000001FF";

} // namespace

// Each wait moves time on by at most a tick, or to an arrival: more waits than
// ticks and seconds in the bound, plus a few for every arrival, is spinning.
void Journal::step(Nanoseconds now) {
    ++steps;
    const long limit =
        2 * (timeBound / testing::tickPeriod + timeBound / 1s + 3 * static_cast<long>(arrivals.size()) + 64);
    if (steps > limit) FUZZ_FAIL("the download waited more often than its time allows");
    if (now > timeBound) FUZZ_FAIL("the download ran past its worst case in fake time");
}

TargetRole roleFor(const RunSetup& setup) {
    if (setup.controlPackage)
        return {std::string{marker::packageActive}, marker::packageVersion +
                                                        std::string(DownloadFiles::packageVersion) +
                                                        marker::packageReady};
    return {std::string{marker::standardActive},
            marker::version + setup.bootloaderVersion + marker::standardReady};
}

// ---- ScriptedLink -----------------------------------------------------------

void ScriptedLink::open() {
    ++opens_;
    if (setup_.openFailure) throw SerialLinkError("cannot open the port", *setup_.openFailure);
    open_ = true;
    openedAt_ = clock_.now;
    // In wait mode the user resets the target now, and its bootloader announces itself.
    const bool announces = setup_.mode == StartMode::Wait;
    if (setup_.stuckApplication) {
        if (announces) schedule(role_.activeChar, clock_.now + stuckDelay(script_));
        return;
    }
    const Reaction reaction = readReaction(script_);
    if (announces && reaction.proper) bootloaderRunning_ = true;
    react(reaction, clock_.now, announces ? role_.activeChar : "");
}

// A port whose device is gone still gives up its descriptor, but says so.
void ScriptedLink::close() {
    open_ = false;
    inbound_.clear();
    failIfGone();
}

void ScriptedLink::setLineSettings(const std::string& text) {
    failIfGone();
    baud_ = std::atoi(text.c_str());
}

std::size_t ScriptedLink::bytesWaiting() {
    use();
    std::size_t count = 0;
    for (const auto& [at, bytes] : inbound_)
        if (at <= clock_.now) count += bytes.size();
    return count;
}

std::string ScriptedLink::read() {
    use();
    std::string bytes;
    while (!inbound_.empty() && inbound_.front().first <= clock_.now) {
        bytes += inbound_.front().second;
        inbound_.pop_front();
    }
    return bytes;
}

void ScriptedLink::write(std::string_view bytes) {
    use();
    journal_.writes.push_back({journal_.next(), clock_.now, std::string(bytes)});
    lastWrite_ = clock_.now;
    if (setup_.stuckApplication) {
        // It answers the jump command, and the ready request it takes for one.
        if (bytes.find(marker::jumpCommand) != std::string_view::npos)
            schedule(role_.activeChar, clock_.now + stuckDelay(script_));
        return;
    }
    const Reaction reaction = readReaction(script_);
    const std::string proper = reaction.proper ? properAnswer(bytes) : "";
    react(reaction, clock_.now + lineTime(bytes.size()), proper);
}

void ScriptedLink::waitForInput(std::chrono::nanoseconds maxWait) {
    journal_.step(clock_.now);
    use();
    FUZZ_CHECK(maxWait >= Nanoseconds(0));
    clock_.now = std::max(clock_.now, std::min(nextArrival(), clock_.now + maxWait));
}

Nanoseconds ScriptedLink::nextArrival() const {
    for (const auto& [at, bytes] : inbound_)
        if (at > clock_.now) return at;
    return never;
}

Nanoseconds ScriptedLink::lastActivity() const {
    Nanoseconds last = std::max(openedAt_, lastWrite_);
    for (const auto at : arrivalTimes_)
        if (at <= clock_.now) last = std::max(last, at);
    return last;
}

void ScriptedLink::use() {
    if (!open_) FUZZ_FAIL("the port was used while it was not open");
    failIfGone();
}

void ScriptedLink::failIfGone() const {
    if (clock_.now >= vanishesAt_) throw SerialLinkError("the device is gone");
}

void ScriptedLink::react(const Reaction& reaction, Nanoseconds crossed, const std::string& proper) {
    if (!reaction.isPromptAnswer()) onlyPromptAnswers_ = false;
    if (!proper.empty()) schedule(proper, crossed + reaction.properDelay);
    auto at = clock_.now;
    for (const auto& piece : reaction.pieces) {
        at += piece.delay;
        if (!piece.bytes.empty()) schedule(piece.bytes, at);
    }
    if (reaction.vanish) vanishesAt_ = std::min(vanishesAt_, at);
}

// What a working bootloader says to `written`. An application that is still
// running answers the jump command and starts the bootloader, which takes what
// follows the command.
std::string ScriptedLink::properAnswer(std::string_view written) {
    std::string answer;
    if (!bootloaderRunning_) {
        const auto jump = written.find(marker::jumpCommand);
        if (jump == std::string_view::npos) return {};
        answer = role_.activeChar;
        bootloaderRunning_ = true;
        written.remove_prefix(jump + 1);
    }
    if (written.find(readyRequest) != std::string_view::npos) return answer + role_.readyReply;
    if (!written.starts_with(':')) return answer;
    if (written != endOfFileRecord) return answer + marker::lineAck;
    return answer + marker::successMarker + marker::endMarker;
}

void ScriptedLink::schedule(std::string bytes, Nanoseconds at) {
    journal_.arrivals.push_back({at, bytes});
    arrivalTimes_.push_back(at);
    const auto place =
        std::upper_bound(inbound_.begin(), inbound_.end(), at,
                         [](Nanoseconds t, const auto& entry) { return t < entry.first; });
    inbound_.insert(place, {at, std::move(bytes)});
}

Nanoseconds ScriptedLink::lineTime(std::size_t characters) const {
    if (baud_ <= 0) return Nanoseconds(0);
    return Nanoseconds(1s) * static_cast<long>(characters) * 10 / baud_;
}

// ---- ConversationView -------------------------------------------------------

bool ConversationView::isTicked(ContentBox box) {
    switch (box) {
    case ContentBox::ControlPackage:
        return setup_.controlPackage;
    case ContentBox::Flash:
        return setup_.flashTicked();
    case ContentBox::Eeprom:
        return setup_.eepromTicked() && !eepromUnticked;
    }
    return false;
}

// A question is answered as the script says. The program may close while a
// message is up, but Cancel cannot be pressed behind it.
Answer ConversationView::showMessage(const Message& message) {
    if (setup_.action == UserAction::CloseProgram) takeUserAction();
    Answer answer = Answer::Yes;
    if (message.buttons == Buttons::YesNo) {
        if (questions_ < 8 && (setup_.answeredNo >> questions_ & 1) != 0) answer = Answer::No;
        ++questions_;
    }
    journal_.messages.push_back({journal_.next(), clock_.now, message, answer});
    return answer;
}

// Blocks as an event loop would: time moves on to the next serial arrival, the
// next 60 ms tick, the next whole second or the user's next move, whichever
// comes first.
void ConversationView::processPendingEvents() {
    journal_.step(clock_.now);
    const auto before = clock_.now;
    auto next = testing::nextWake(clock_, link_.nextArrival());
    if (setup_.action != UserAction::None && !actionTaken_ && setup_.actionAtWait == 0 &&
        setup_.actionAt > before)
        next = std::min(next, setup_.actionAt);
    const auto giveUpAt = link_.lastActivity() + userPatience;
    if (giveUpAt > before) next = std::min(next, giveUpAt);
    testing::moveTo(clock_, next, state_);
    takeUserAction();
    if (clock_.now >= giveUpAt) giveUpWaiting();
}

// Nothing waits here but what the user has already done.
void ConversationView::processWaitingEvents() {
    journal_.step(clock_.now);
    takeUserAction();
}

void ConversationView::takeUserAction() {
    if (setup_.action == UserAction::None || actionTaken_) return;
    if (setup_.actionAtWait != 0 ? journal_.steps < setup_.actionAtWait
                                 : clock_.now < setup_.actionAt)
        return;
    actionTaken_ = true;
    if (setup_.action == UserAction::CloseProgram) {
        journal_.programClosed = journal_.next();
        throw DownloadAbandoned();
    }
    state_.cancelRequested = true;
    journal_.cancelPressed = journal_.next();
    journal_.cancelPressedAt = clock_.now;
}

// Only a download waiting for the target's active character may wait this long
// with nothing on the line, and there a user presses Cancel.
void ConversationView::giveUpWaiting() {
    if (setup_.mode != StartMode::Wait || !journal_.writes.empty() || journal_.cancelPressed)
        FUZZ_FAIL("the download waited with nothing on the line for longer than any wait");
    actionTaken_ = true;
    journal_.impatientCancel = true;
    state_.cancelRequested = true;
    journal_.cancelPressed = journal_.next();
    journal_.cancelPressedAt = clock_.now;
}

} // namespace korvel::fuzz
