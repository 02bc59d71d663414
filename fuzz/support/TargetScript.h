#pragma once
// How the conversation fuzz target reads its input: a few bytes that set up the
// download (mode, kind, files, line speed, what the user does and when), then
// one reaction of the target after another, each read when the target has
// something to react to (the port opening, a write). Every byte value means
// something, and the bytes past the end read as a working bootloader's prompt
// answer, so that any input plays out a whole download.

#include "Clock.h"
#include "Downloader.h"
#include "SerialLink.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::fuzz {

class ScriptBytes {
public:
    ScriptBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next byte, or `fill` once the input is used up.
    std::uint8_t next(std::uint8_t fill = 0) { return at_ < size_ ? data_[at_++] : fill; }
    bool atEnd() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

enum class TickedFiles { None, Flash, Eeprom, Both };
enum class UserAction { None, Cancel, CloseProgram };

// The download as the user set it up, and what the user does during it.
struct RunSetup {
    StartMode mode = StartMode::Jump;
    bool controlPackage = false;
    TickedFiles files = TickedFiles::None;
    std::string bootloaderVersion = "1.3"; // in a working standard bootloader's ready reply
    // An application that answers everything with its active character and
    // never starts its bootloader.
    bool stuckApplication = false;
    std::optional<OpenProblem> openFailure;
    int speedPosition = 5;
    int flashRecords = 1; // data records before the end-of-file record
    int eepromRecords = 0;
    UserAction action = UserAction::None;
    // When the user acts: at a moment of fake time, or (when not 0) during the
    // download's wait of that number, which lets the fuzzer meet an arrival exactly.
    Nanoseconds actionAt{0};
    long actionAtWait = 0;
    std::uint8_t answeredNo = 0; // bit i: the (i+1)-th question is answered No
    Nanoseconds clockPhase{0};

    bool flashTicked() const { return files == TickedFiles::Flash || files == TickedFiles::Both; }
    bool eepromTicked() const { return files == TickedFiles::Eeprom || files == TickedFiles::Both; }
};

RunSetup readSetup(ScriptBytes& bytes);

// Bytes that reach the download's side `delay` after the one before.
struct Piece {
    Nanoseconds delay{0};
    std::string bytes;
};

// What the target does about one event: a working bootloader's answer (once
// what it reacts to has crossed the line, after `properDelay`), any pieces of
// anything from the moment of the event, and perhaps vanishing after them.
struct Reaction {
    bool proper = true;
    Nanoseconds properDelay{std::chrono::milliseconds(1)};
    std::vector<Piece> pieces;
    bool vanish = false;

    // Nothing but a working bootloader's answer, well within every wait.
    bool isPromptAnswer() const;
};

Reaction readReaction(ScriptBytes& bytes);
// The longest span a reaction can cover from its event to its last piece.
Nanoseconds longestReaction();
// How long the target takes to answer a jump command while stuck.
Nanoseconds stuckDelay(ScriptBytes& bytes);

} // namespace korvel::fuzz
