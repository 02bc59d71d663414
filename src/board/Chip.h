#pragma once

#include "ChipClock.h"
#include "ChipError.h"
#include "ChipEvents.h"
#include "ChipModel.h"
#include "EepromWrites.h"
#include "MemoryImage.h"
#include "SelfProgramming.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct avr_t;

namespace korvel::board {

enum class ResetCause { PowerOn, External };

// The contents a chip starts with, and how messages name them.
struct ChipImages {
    hex::MemoryImage bootloader;
    hex::MemoryImage application;
    hex::MemoryImage eeprom;
    std::string bootloaderName = "the bootloader";
    std::string applicationName = "the application";
    std::string eepromName = "the EEPROM contents";
};

// A chip of the table (ChipModel) at 16 MHz in simavr, with what simavr leaves
// out of the real one put back: the boot reset vector, the clock, the reset
// flags, RAM that a power cut loses, and self-programming and EEPROM writes
// that take their time (SelfProgramming, EepromWrites).
class Chip {
public:
    // The bootloader starts where its image starts, as the boot size fuses and
    // BOOTRST would make it. `seed` decides what is left to chance. Throws ChipError.
    Chip(const ChipModel& model, const ChipImages& images, std::uint64_t seed);
    ~Chip();
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;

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
    // Where runUntil stops for a power cut: at `when`, at a random instant of
    // the next `window` cycles, or of one of the next two flash or EEPROM
    // writes that begin (either, at even odds: a page erase is always
    // followed closely by the page's write, which a cut at a random instant
    // seldom reaches first).
    void cutPowerAt(Cycles when);
    void cutPowerWithin(Cycles window);
    void cutPowerInComingWrite();
    bool cutDue() const;

    // Runs the CPU until the emulated clock reaches `until`, or a power cut is
    // due, or the debugger holds the chip. A chip that has crashed or sleeps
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
    Cycles stopAt(Cycles until) const;

    // simavr's modules keep pointers into the board's (SelfProgramming,
    // EepromWrites) until the chip is gone: it goes first, declared last.
    struct Terminate {
        void operator()(avr_t* avr) const;
    };

    const ChipModel& model_;
    std::uint32_t bootStart_ = 0;
    Random random_;
    ChipEvents events_;
    std::vector<std::string> reports_;
    std::unique_ptr<SelfProgramming> selfProgramming_;
    std::unique_ptr<EepromWrites> eepromWrites_;
    std::set<Cycles> cutsAt_;
    std::optional<int> writesBeforeCut_; // writes to let through before the cut
    std::optional<Cycles> lastMemoryWrite_;
    bool halted_ = false;
    std::unique_ptr<avr_t, Terminate> avr_;
};

} // namespace korvel::board
