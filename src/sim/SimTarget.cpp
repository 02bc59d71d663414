/*
 * Plays the bootloader's side of the protocol on timestamped input and queues each answer
 * character with the time the paced line would deliver it. receive runs every byte through
 * handleByte: an application waits for the jump command, and a bootloader matches the ready
 * request, collects records or selects EEPROM. concludeRecord numbers each distinct record,
 * applies any configured fault or TargetMemory's judgement, and queues the verdict through send.
 * endOfFile closes a file, and the caller drains answers with takeDueOutput at the times
 * nextDeadline gives.
 */
#include "SimTarget.h"

#include "TargetMarkers.h"

#include <array>
#include <utility>

namespace korvel::sim {

namespace {

// Matched one character at a time by handleCommandByte; readyMatched_ indexes the next expected
// character.
constexpr std::array readyRequest = {marker::readyAsk, marker::readyAnd, marker::jumpCommand};
// XON and XOFF are dropped in receive before any protocol handling.
constexpr char xon = 0x11;
constexpr char xoff = 0x13;

// The character that announces a bootloader and confirms a jump; it differs by target kind.
char activeChar(TargetKind kind) {
    return kind == TargetKind::Standard ? marker::standardActive : marker::packageActive;
}

// The configured version sits between the kind's markers; an empty version yields only the two
// markers.
std::string readyReply(const SimConfig& config) {
    return config.kind == TargetKind::Standard
               ? marker::version + config.version + marker::standardReady
               : marker::packageVersion + config.version + marker::packageReady;
}

std::string_view memoryName(Memory memory) {
    return memory == Memory::Flash ? "flash" : "EEPROM";
}

// The trailing return covers a value outside the listed enumerators.
std::string_view faultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Checksum:
        return "checksum fault";
    case FaultKind::Write:
        return "write fault";
    case FaultKind::Silent:
        return "silent fault";
    case FaultKind::Vanish:
        return "vanish fault";
    case FaultKind::Garbage:
        return "garbage fault";
    case FaultKind::Burst:
        return "burst fault";
    case FaultKind::Reset:
        return "reset fault";
    }
    return "fault";
}

} // namespace

// The later members read config_, which is declared first and therefore already holds the moved-in
// config. Starting in Reset puts the target in its bootloader awaiting an announcement; starting
// in Application waits for the jump command.
SimTarget::SimTarget(SimConfig config, Reporter report)
    : config_(std::move(config)), report_(std::move(report)), pacer_(config_.baud),
      noise_(config_.seed), memory_(config_.flashSize, config_.eepromSize),
      inBootloader_(config_.start == StartState::Reset),
      awaitingAnnouncement_(config_.start == StartState::Reset) {}

void SimTarget::receive(std::string_view bytes, SimTime now) {
    // A stalled record is concluded first, so its verdict is not mixed up with the new bytes.
    advance(now);
    // A restarting target hears nothing: the rest of the write that made it
    // jump, and whatever comes before its bootloader runs, is lost.
    if (restartEnds_ && now < *restartEnds_) return;
    // restartEnds_ stays set after a restart is over, so only a restart that starts during this
    // call may cut the call short. If a jump arrives mid-write, the remaining bytes of that write
    // are lost.
    const bool restartedBefore = restartEnds_.has_value();
    for (const char c : bytes) {
        if (vanished_ || finished_) return;
        // Flow control belongs to the line, not to the conversation.
        if (c == xon || c == xoff) continue;
        handleByte(c, now);
        if (restartEnds_ && !restartedBefore) return;
    }
}

// Only the first call sends anything; later calls return at once.
void SimTarget::announce(SimTime now) {
    if (!awaitingAnnouncement_) return;
    awaitingAnnouncement_ = false;
    note("bootloader announces itself");
    // Zero request characters: the announcement is paced from now alone.
    send(activeChar(config_.kind), now, 0);
}

void SimTarget::advance(SimTime now) {
    const auto deadline = record_.stallDeadline();
    // A stall counts as cut short, so the record is answered as garbled unless a fault is
    // configured for it.
    if (deadline && now >= *deadline) concludeRecord(true);
}

std::optional<SimTime> SimTarget::nextDeadline() const {
    std::optional<SimTime> next = record_.stallDeadline();
    // Only the queue's front matters, since takeDueOutput releases characters strictly from the
    // front.
    if (!output_.empty() && (!next || output_.front().due < *next)) next = output_.front().due;
    return next;
}

std::string SimTarget::takeDueOutput(SimTime now) {
    std::string due;
    // Stops at the first character not yet due, even if a later one already is.
    while (!output_.empty() && output_.front().due <= now) {
        due += output_.front().c;
        output_.pop_front();
    }
    return due;
}

bool SimTarget::takeImagesChanged() {
    return std::exchange(imagesChanged_, false);
}

void SimTarget::handleByte(char c, SimTime now) {
    // A running application ignores everything except the jump command.
    if (!inBootloader_) {
        if (c == marker::jumpCommand) startBootloader(now);
        return;
    }
    if (record_.active()) {
        // A new record start concludes the unfinished one as incomplete before collecting afresh.
        // A line ending before the collector reports completion is incomplete too.
        if (c == marker::recordStart) {
            concludeRecord(true);
            record_.begin(now);
        } else if (c == '\r' || c == '\n') {
            concludeRecord(true);
        } else if (record_.add(c, now)) {
            concludeRecord(false);
        }
        return;
    }
    handleCommandByte(c, now);
}

void SimTarget::handleCommandByte(char c, SimTime now) {
    // The exchange clears the flag on every byte, so only the byte right after EEPROM selection
    // can announce a following flash file.
    if (std::exchange(afterEepromSelect_, false) && c == marker::flashFollows) {
        flashFollows_ = true;
        note("flash file follows the EEPROM file");
        return;
    }
    if (c == readyRequest[readyMatched_]) {
        // The reply is paced from the request's first character, so its arrival time is kept.
        if (readyMatched_ == 0) readyStart_ = now;
        if (++readyMatched_ == readyRequest.size()) {
            readyMatched_ = 0;
            answerReadyRequest();
        }
        return;
    }
    // A mismatch resets the count; if the stray byte is itself the request's first character, a
    // new match starts with it.
    readyMatched_ = 0;
    if (c == readyRequest.front()) {
        readyMatched_ = 1;
        readyStart_ = now;
    } else if (c == marker::recordStart) {
        record_.begin(now);
    } else if (c == marker::eepromSelect) {
        selectEeprom();
    }
    // Anything else, the jump command included, means nothing to a running bootloader.
}

void SimTarget::startBootloader(SimTime now) {
    inBootloader_ = true;
    // Paced after the one jump character that triggered it.
    send(activeChar(config_.kind), now, 1);
    if (!config_.restartTime) {
        note("application jumps to the bootloader");
        return;
    }
    // While now is before restartEnds_, receive discards all input.
    restartEnds_ = now + *config_.restartTime;
    note("application restarts into the bootloader, deaf for " +
         std::to_string(config_.restartTime->count()) + " ms");
    // Like any freshly started bootloader, it announces itself once it runs.
    send(activeChar(config_.kind), *restartEnds_, 0);
}

void SimTarget::answerReadyRequest() {
    // A ready request opens a new session file: flash is selected and the per-file bookkeeping
    // starts empty.
    memory_.beginFile(Memory::Flash);
    flashFollows_ = false;
    unacceptedInFile_.clear();
    // With noiseReady the reply is noise in place of the version markers.
    const std::string reply = config_.noiseReady ? noise_.next() : readyReply(config_);
    note("ready request answered with " + reply);
    send(reply, readyStart_, readyRequest.size());
}

void SimTarget::selectEeprom() {
    memory_.beginFile(Memory::Eeprom);
    flashFollows_ = false;
    afterEepromSelect_ = true;
    unacceptedInFile_.clear();
    note("EEPROM selected");
}

void SimTarget::concludeRecord(bool cutShort) {
    const SimTime start = record_.startedAt();
    const std::string text = record_.finish();
    // A repeat of the previous text counts as a resend only when that text was not accepted. For
    // example, if record 5 was garbled and the same line arrives again, it is "record 5 (again)"
    // and the next distinct line is record 6. An accepted line sent twice gets two numbers.
    const bool resend = text == lastRecordText_ && !lastRecordAccepted_;
    if (!resend) {
        ++recordNumber_;
        lastRecordText_ = text;
    }
    const std::string label =
        "record " + std::to_string(recordNumber_) + (resend ? " (again)" : "");

    // A checksum fault garbles every send; the others strike once, and the
    // host's resend is judged on its own merits.
    const auto fault = config_.faults.find(recordNumber_);
    // With --fault write:3, the first send of record 3 fails and its resend is judged normally;
    // with checksum:3 every resend fails as well.
    if (fault != config_.faults.end() && (!resend || fault->second == FaultKind::Checksum)) {
        settleRecord(false);
        note(label + ": " + std::string(faultName(fault->second)));
        answerWithFault(fault->second, start, text.size());
        return;
    }

    const Judgement judgement =
        cutShort ? Judgement{RecordVerdict::Garbled, {}} : memory_.judge(text);
    // An end-of-file record counts as accepted for the file's bookkeeping.
    settleRecord(judgement.verdict == RecordVerdict::Accepted ||
                 judgement.verdict == RecordVerdict::EndOfFile);
    switch (judgement.verdict) {
    case RecordVerdict::Accepted:
        memory_.apply(judgement.parsed.record);
        send(marker::lineAck, start, text.size());
        break;
    case RecordVerdict::Garbled:
        note(label + ": rejected, " +
             std::string(cutShort ? "incomplete" : describe(judgement.parsed.problem)));
        send(marker::checksumFail, start, text.size());
        break;
    case RecordVerdict::Refused:
        note(label + ": refused, " +
             std::string(judgement.parsed.ok() ? "outside the memory"
                                               : describe(judgement.parsed.problem)));
        send(marker::flashWriteFail, start, text.size());
        break;
    case RecordVerdict::EndOfFile:
        send(endOfFile(), start, text.size());
        break;
    }
    // A confused line between answers: the host must take only the markers.
    if (config_.noiseAfterVerdicts) send(noise_.next(), start, text.size());
}

// The outcome of the latest send is the record's outcome: a good resend makes
// up for an earlier failure.
void SimTarget::settleRecord(bool accepted) {
    // A record stays in unacceptedInFile_ only while its latest send failed.
    lastRecordAccepted_ = accepted;
    if (accepted)
        unacceptedInFile_.erase(recordNumber_);
    else
        unacceptedInFile_.insert(recordNumber_);
}

// The fault replaces the verdict: Silent queues nothing, and Vanish only raises the flag that
// vanished() reports. Reset answers with the active character, as a freshly started bootloader
// would.
void SimTarget::answerWithFault(FaultKind kind, SimTime requestStart, std::size_t requestChars) {
    switch (kind) {
    case FaultKind::Checksum:
        send(marker::checksumFail, requestStart, requestChars);
        break;
    case FaultKind::Write:
        send(marker::flashWriteFail, requestStart, requestChars);
        break;
    case FaultKind::Garbage:
        send(noise_.next(), requestStart, requestChars);
        break;
    case FaultKind::Burst:
        send(noise_.bytes(burstSize), requestStart, requestChars);
        break;
    case FaultKind::Silent:
        break;
    case FaultKind::Vanish:
        vanished_ = true;
        break;
    case FaultKind::Reset:
        restart();
        send(activeChar(config_.kind), requestStart, requestChars);
        break;
    }
}

// As after a reset: the bootloader runs afresh and knows nothing of the
// session; what was written stays in memory.
void SimTarget::restart() {
    // recordNumber_ and lastRecordText_ are left alone, so numbering, and faults keyed to it,
    // continue across the restart.
    inBootloader_ = true;
    readyMatched_ = 0;
    afterEepromSelect_ = false;
    flashFollows_ = false;
    unacceptedInFile_.clear();
    memory_.beginFile(Memory::Flash);
    note("target restarts");
}

// Closes the current file and says whether every one of its records was taken.
std::string SimTarget::endOfFile() {
    const bool allAccepted = unacceptedInFile_.empty();
    const Memory finished = memory_.selected();
    // Only an EEPROM file followed by the flash-follows byte keeps the session open; then neither
    // finished_ nor the greeting applies.
    const bool flashNext = finished == Memory::Eeprom && flashFollows_;
    note(std::string(memoryName(finished)) + " file complete" +
         (allAccepted ? "" : ", with records not accepted") +
         (flashNext ? "; flash file follows" : ""));
    flashFollows_ = false;
    unacceptedInFile_.clear();
    memory_.beginFile(Memory::Flash);
    imagesChanged_ = true;
    if (!flashNext && config_.exitAfterEof) finished_ = true;
    std::string answer;
    // The success marker is sent only when no record of the file stayed unaccepted; the end marker
    // is always sent.
    if (allAccepted) answer += marker::successMarker;
    answer += marker::endMarker;
    if (!flashNext) answer += config_.greeting;
    return answer;
}

void SimTarget::send(char c, SimTime requestStart, std::size_t requestChars) {
    // Wraps the single character as a one-character view over the local copy.
    send(std::string_view(&c, 1), requestStart, requestChars);
}

void SimTarget::send(std::string_view text, SimTime requestStart, std::size_t requestChars) {
    // The pacer returns one due time per character of text, counted from the start of the request
    // and its length, and each character is queued with its time.
    const auto times = pacer_.schedule(requestStart, requestChars, text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        output_.push_back({times[i], text[i]});
}

void SimTarget::note(const std::string& event) const {
    // An empty Reporter makes notes silent.
    if (report_) report_(event);
}

} // namespace korvel::sim
