#pragma once

#include "ChipClock.h"
#include "EmulatedChip.h"
#include "Random.h"

#include <optional>
#include <set>

namespace korvel::board {

// When the board cuts the chip's power: the chip stops at the next cut
// (EmulatedChip::stopAt) and the board makes it (EmulatedChip::cutPower).
class PowerCutSchedule {
public:
    PowerCutSchedule(EmulatedChip& chip, Random& random);
    PowerCutSchedule(const PowerCutSchedule&) = delete;
    PowerCutSchedule& operator=(const PowerCutSchedule&) = delete;

    // A cut at `when` (now, when that has passed), at a random instant of the
    // next `window` cycles, or of one of the next two flash or EEPROM writes
    // that begin (either, at even odds: a page erase is always followed
    // closely by the page's write, which a cut at a random instant seldom
    // reaches first).
    void cutAt(Cycles when);
    void cutWithin(Cycles window);
    void cutInComingWrite();

    bool due() const;
    // The chip's power has just been cut: the cuts due are done, and so is a
    // cut waiting for a write.
    void cutMade();

private:
    void writeStarted(Cycles duration);
    void stopChipAtNextCut();

    EmulatedChip& chip_;
    Random& random_;
    std::set<Cycles> cutsAt_;
    std::optional<int> writesBeforeCut_; // writes to let through before the cut
};

} // namespace korvel::board
