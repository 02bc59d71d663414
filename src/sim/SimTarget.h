#pragma once

#include "LinePacer.h"
#include "MemoryImage.h"
#include "Noise.h"
#include "RecordCollector.h"
#include "SimConfig.h"
#include "SimTime.h"
#include "TargetMemory.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvel::sim {

// The target's side of the protocol, free of any device: bytes from the host go
// in with the time they arrived, answers come out when the line would have
// delivered them. The program around it owns the pseudo-terminal and the clock.
class SimTarget {
public:
    using Reporter = std::function<void(const std::string&)>;

    explicit SimTarget(SimConfig config, Reporter report = {});

    void receive(std::string_view bytes, SimTime now);
    // A reset bootloader announces itself once, when the host has set up the port.
    void announce(SimTime now);
    // Lets time pass: gives up on records that stalled.
    void advance(SimTime now);

    // The next moment at which advance() or takeDueOutput() has work to do.
    std::optional<SimTime> nextDeadline() const;
    std::string takeDueOutput(SimTime now);
    bool hasPendingOutput() const { return !output_.empty(); }

    bool awaitingAnnouncement() const { return awaitingAnnouncement_; }
    bool vanished() const { return vanished_; } // the device is to disappear now
    bool finished() const { return finished_; } // the last file of the session ended
    bool takeImagesChanged();                   // true once after each completed file

    const hex::MemoryImage& flash() const { return memory_.flash(); }
    const hex::MemoryImage& eeprom() const { return memory_.eeprom(); }

private:
    struct TimedChar {
        SimTime due;
        char c;
    };

    void handleByte(char c, SimTime now);
    void handleCommandByte(char c, SimTime now);
    void startBootloader(SimTime now);
    void answerReadyRequest();
    void selectEeprom();
    void concludeRecord(bool cutShort);
    void settleRecord(bool accepted);
    void answerWithFault(FaultKind kind, SimTime requestStart, std::size_t requestChars);
    void restart();
    std::string endOfFile();
    void send(char c, SimTime requestStart, std::size_t requestChars);
    void send(std::string_view text, SimTime requestStart, std::size_t requestChars);
    void note(const std::string& event) const;

    SimConfig config_;
    Reporter report_;
    LinePacer pacer_;
    Noise noise_;
    TargetMemory memory_;
    RecordCollector record_;
    std::deque<TimedChar> output_;

    bool inBootloader_;
    std::optional<SimTime> restartEnds_; // input before this is lost (--restart-ms)
    bool awaitingAnnouncement_;
    std::size_t readyMatched_ = 0; // characters of the ready request seen so far
    SimTime readyStart_{};
    bool afterEepromSelect_ = false; // the previous byte was eepromSelect: flashFollows may follow
    bool flashFollows_ = false;

    // Records are numbered as distinct lines; a host repeating a line that was
    // not accepted is sending the same record again.
    std::uint64_t recordNumber_ = 0;
    std::string lastRecordText_;
    bool lastRecordAccepted_ = false;
    std::set<std::uint64_t> unacceptedInFile_;

    bool vanished_ = false;
    bool finished_ = false;
    bool imagesChanged_ = false;
};

} // namespace korvel::sim
