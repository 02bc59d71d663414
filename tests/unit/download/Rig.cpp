/*
 * Drives the bench declared in Rig.h. FakeLink queues what the target sends by fake arrival time.
 * Each write is recorded and handed to answer(), which plays the scripted target and schedules its
 * replies through deliver(). Whenever the engine waits, RecordingView moves the shared clock to
 * the next wake, taken from the link's next arrival. Rig::run wires a fresh Downloader to the
 * rig's members.
 */
#include "Rig.h"

#include "HexRecords.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace korvel::test {

namespace {
using korvel::testing::never;

// Characters 7 and 8 of an Intel HEX line hold the record type, and type 01 ends the file, as in
// ":00000001FF".
bool isEndOfFileRecord(const std::string& line) {
    return line.substr(7, 2) == "01";
}
} // namespace

// ---- FakeLink ---------------------------------------------------------------

void FakeLink::open() {
    // portNumber starts at -1, so a number from 1 to 8 must be set before open succeeds.
    if (failOpen || portNumber < 1 || portNumber > 8)
        throw SerialLinkError("cannot open port", openProblem);
    open_ = true;
    ++opens;
    if (!target_.announceOnOpen.empty()) {
        target_.bootloaderRunning = true;
        deliver(target_.announceOnOpen, clock_.now + target_.latency);
    }
}

void FakeLink::close() {
    if (failClose) throw SerialLinkError("cannot close port");
    // Unread input is dropped and the line freed, so a reopened port starts quiet.
    open_ = false;
    inbound_.clear();
    lineFreeAt_ = Nanoseconds(0);
}

void FakeLink::setLineSettings(const std::string& text) {
    lineSettings.push_back(text);
}

std::size_t FakeLink::bytesWaiting() {
    if (!open_) throw SerialLinkError("port closed");
    std::size_t count = 0;
    for (const auto& [at, bytes] : inbound_)
        if (at <= clock_.now) count += bytes.size();
    return count;
}

std::string FakeLink::read() {
    if (!open_) throw SerialLinkError("port closed");
    std::string bytes;
    // Taking from the front works because deliver keeps inbound_ sorted by arrival; the first
    // chunk that is due later stops the loop.
    while (!inbound_.empty() && inbound_.front().first <= clock_.now) {
        bytes += inbound_.front().second;
        inbound_.pop_front();
    }
    return bytes;
}

void FakeLink::write(std::string_view bytes) {
    if (!open_ || failWrite) throw SerialLinkError("cannot write");
    writes.emplace_back(bytes);
    writeTimes.push_back(clock_.now);
    // One write goes out after another, never beside it: on a slow line a write
    // waits until what was written before it has crossed.
    const auto starts = std::max(clock_.now, lineFreeAt_);
    lineFreeAt_ = starts;
    // Each character costs ten bit times: 120 characters at 1200 baud keep the line busy for one
    // second, and the reply is timed from the end of that. With lineSpeed 0 a write crosses at
    // once.
    if (target_.lineSpeed > 0)
        lineFreeAt_ += std::chrono::seconds(1) * 10 * bytes.size() / target_.lineSpeed;
    answer(bytes, lineFreeAt_);
}

void FakeLink::waitForInput(std::chrono::nanoseconds maxWait) {
    const auto arrival = nextArrival();
    // The clock moves to the next arrival but at most maxWait ahead, and never back when input is
    // already due.
    clock_.now = std::max(clock_.now, std::min(arrival, clock_.now + maxWait));
}

void FakeLink::setResetLines(ResetLines lines, bool asserted) {
    if (!open_) throw SerialLinkError("port closed");
    if (!hasModemLines) throw NoResetLinesError("/dev/pts/7");
    lineChanges.push_back({lines, asserted, clock_.now});
    if (asserted && !target_.announceOnReset.empty()) {
        target_.bootloaderRunning = true;
        deliver(target_.announceOnReset, clock_.now + target_.latency);
    }
}

void FakeLink::deliver(std::string bytes, Nanoseconds at) {
    // With characterTime set, several bytes become one-byte chunks characterTime apart: "@#" due
    // at t arrives as "@" at t and "#" at t + characterTime.
    if (target_.characterTime > Nanoseconds(0) && bytes.size() > 1) {
        for (char c : bytes) {
            deliver(std::string(1, c), at);
            at += target_.characterTime;
        }
        return;
    }
    // upper_bound puts the chunk after those due at the same time, so chunks with equal times keep
    // their delivery order.
    auto position =
        std::upper_bound(inbound_.begin(), inbound_.end(), at,
                         [](Nanoseconds t, const auto& entry) { return t < entry.first; });
    inbound_.insert(position, {at, std::move(bytes)});
}

Nanoseconds FakeLink::nextArrival() const {
    for (const auto& [at, bytes] : inbound_)
        if (at > clock_.now) return at;
    return never;
}

void FakeLink::answer(std::string_view bytes, Nanoseconds crossed) {
    std::string text(bytes);
    ScriptedTarget& t = target_;
    if (clock_.now < t.restartingUntil) return; // lost while it restarts
    auto at = crossed + t.latency;
    // While the application runs, only a write holding "$" is answered, with the active character;
    // a target stuck in reset answers each later "$" the same way.
    if (!t.bootloaderRunning) {
        const auto jump = text.find('$');
        if (!t.answersJump || jump == std::string::npos) return;
        deliver(t.activeChar, at);
        if (t.stuckInReset) return;
        t.bootloaderRunning = true;
        if (t.restartTime > Nanoseconds(0)) {
            t.restartingUntil = clock_.now + t.restartTime;
            deliver(t.activeChar, t.restartingUntil); // the fresh bootloader announces itself
            return;
        }
        // Without a restart, the bytes after "$" reach the bootloader in the same write: "$@&$"
        // leaves "@&$".
        text.erase(0, jump + 1);
    }
    if (text.find("@&$") != std::string::npos) {
        if (t.answersReady) deliver(t.readyReply, at);
        return;
    }
    if (text.empty() || text[0] != ':') return;

    // A line equal to the one before is a resend and keeps the record index, so records numbers
    // distinct lines from 1.
    if (text == t.lastLine) {
        ++t.sendsOfLastLine;
    } else {
        t.lastLine = text;
        t.sendsOfLastLine = 1;
        ++t.records;
    }
    std::string reply;
    // Without a verdict, data records get "~" and the end record gets endOfFileReply; an empty
    // reply stays silent.
    if (t.verdict)
        reply = t.verdict(t.records, text, t.sendsOfLastLine);
    else
        reply = isEndOfFileRecord(text) ? t.endOfFileReply : "~";
    if (!reply.empty()) deliver(reply, at);
}

// ---- RecordingView ----------------------------------------------------------

void RecordingView::untickEepromBox() {
    ticked[ContentBox::Eeprom] = false;
    log.push_back("untick eeprom");
}

void RecordingView::setEepromRowEnabled(bool enabled) {
    eepromRowEnabled = enabled;
    log.push_back(enabled ? "eeprom row enabled" : "eeprom row disabled");
}

void RecordingView::setFieldText(FileField field, const std::string& text) {
    fields[field] = text;
}

void RecordingView::setVersionLabel(const std::string& text) {
    versionLabel = text;
    log.push_back("version: " + text);
}

Answer RecordingView::showMessage(const Message& message) {
    messages.push_back(message);
    log.push_back("message: " + message.text);
    // OK-only messages, and questions once answers is used up, get Yes; otherwise the front answer
    // is consumed.
    if (message.buttons == Buttons::Ok || answers.empty()) return Answer::Yes;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

// Nothing is waiting unless the test says so; time does not move.
void RecordingView::processWaitingEvents() {
    ++quickRounds;
    if (onWaitingEvents) onWaitingEvents();
}

// Blocks as a real event loop would: time moves on to the next serial arrival,
// the next 60 ms tick or the next whole second, whichever comes first.

void RecordingView::processPendingEvents() {
    // Two million waits mean the run is stuck: the failure is recorded and the throw ends the test
    // instead of hanging it.
    if (++eventRounds > 2'000'000) {
        ADD_FAILURE() << "the download never stopped waiting";
        throw DownloadAbandoned();
    }
    korvel::testing::moveTo(clock_, korvel::testing::nextWake(clock_, link_.nextArrival()), state_);
    if (onEvents) onEvents();
}

// ---- Rig --------------------------------------------------------------------

Rig::Rig() {
    view.fields[FileField::Application] = "";
    view.fields[FileField::Eeprom] = "";
    view.fields[FileField::ControlPackage] = "";
}

Outcome Rig::run(StartMode mode) {
    // Each run gets a new Downloader, while state, link, target and view keep what earlier runs
    // left.
    Downloader downloader(state, view, link, clock, settings);
    result = downloader.run(mode);
    return result.outcome;
}

std::vector<std::string> Rig::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : view.messages)
        texts.push_back(m.text);
    return texts;
}

std::string Rig::wire() const {
    std::string all;
    for (const auto& w : link.writes)
        all += w;
    return all;
}

std::vector<std::string> Rig::lineWrites() const {
    std::vector<std::string> lines;
    for (const auto& w : link.writes)
        if (!w.empty() && w[0] == ':') lines.push_back(w);
    return lines;
}

// ---- Files ------------------------------------------------------------------

std::string hexFile(int dataRecords, const std::string& eol) {
    using namespace korvel::testing;
    // Record r holds bytes 7r to 7r+15 modulo 256, so neighbouring records differ; zero records
    // leave the end record alone.
    HexBytes data;
    for (int r = 0; r < dataRecords; ++r)
        for (int b = 0; b < 16; ++b)
            data.push_back(static_cast<std::uint8_t>(r * 7 + b));
    // Past 64 KiB the addresses wrap: these files count lines, they place nothing.
    return hexLines(hexFileRecords(data, {.upper = UpperAddress::Never}), eol);
}

} // namespace korvel::test
