#pragma once

#include "ChipClock.h"
#include "ChipError.h"
#include "ChipEvents.h"
#include "ChipModel.h"
#include "EepromWrites.h"
#include "MemoryImage.h"
#include "Random.h"
#include "SelfProgramming.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct avr_t;

namespace korvel::board {

enum class ResetCause { PowerOn, External };

// The contents a chip starts with.
struct ChipImages {
    hex::MemoryImage bootloader;
    hex::MemoryImage application;
    hex::MemoryImage eeprom;
};

// A chip of the table (ChipModel) at 16 MHz in simavr, with what simavr leaves
// out of the real one put back: the boot reset vector, the clock, the reset
// flags, RAM that a power cut loses, and self-programming and EEPROM writes
// that take their time (SelfProgramming, EepromWrites).
class EmulatedChip {
public:
    // The bootloader starts where its image starts, as the boot size fuses and
    // BOOTRST would make it. `random` decides what is left to chance. Throws
    // ChipError, ImageFitError for an image the chip cannot take.
    EmulatedChip(const ChipModel& model, const ChipImages& images, Random& random);
    ~EmulatedChip();
    EmulatedChip(const EmulatedChip&) = delete;
    EmulatedChip& operator=(const EmulatedChip&) = delete;

    const ChipModel& model() const { return model_; }
    avr_t* avr() const;
    Cycles now() const;
    std::uint32_t bootStart() const { return bootStart_; }

    // The chip starts again from the bootloader with the reset flag of `cause`;
    // RAM stays as it was.
    void reset(ResetCause cause);
    // The power goes at once and comes back: what was being written stays as
    // far as it got, RAM and registers hold anything, and the chip starts with
    // PORF. Says what the cut caught under way.
    std::string cutPower();
    // runUntil goes no further than `when` (none: no such limit), a sleeping
    // CPU too, until told otherwise.
    void stopAt(std::optional<Cycles> when);
    // Told as each flash page erase or write, or EEPROM write, begins, with the
    // time it takes.
    void onWriteStarted(std::function<void(Cycles duration)> listener);

    // Runs the CPU until the emulated clock reaches `until`, or the stop
    // (stopAt), or the debugger holds the chip. A chip that has crashed or sleeps
    // with interrupts off stays still until the next reset, while its clock goes on.
    void runUntil(Cycles until);
    // The debugger has stopped the CPU: its clock stands still too.
    bool heldByDebugger() const;
    // What the chip did that the board should tell, since the last call.
    std::vector<std::string> takeReports();

    std::vector<std::uint8_t> flash() const;
    std::vector<std::uint8_t> eeprom() const;
    // When flash or EEPROM was last written; empty before the first write.
    std::optional<Cycles> lastMemoryWrite() const { return lastMemoryWrite_; }

private:
    void writeStarted(Cycles duration);
    void powerUp();
    void halt(const std::string& why);
    Cycles runEnd(Cycles until) const;

    // simavr's modules keep pointers into the board's (SelfProgramming,
    // EepromWrites) until the chip is gone: it goes first, declared last.
    struct Terminate {
        void operator()(avr_t* avr) const;
    };

    const ChipModel& model_;
    std::uint32_t bootStart_ = 0;
    Random& random_;
    ChipEvents events_;
    std::function<void(Cycles)> writeListener_;
    std::vector<std::string> reports_;
    std::unique_ptr<SelfProgramming> selfProgramming_;
    std::unique_ptr<EepromWrites> eepromWrites_;
    std::optional<Cycles> stop_;
    std::optional<Cycles> lastMemoryWrite_;
    bool halted_ = false;
    std::unique_ptr<avr_t, Terminate> avr_;
};

} // namespace korvel::board
