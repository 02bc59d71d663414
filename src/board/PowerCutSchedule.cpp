#include "PowerCutSchedule.h"

#include <algorithm>

namespace korvel::board {

PowerCutSchedule::PowerCutSchedule(EmulatedChip& chip, Random& random)
    : chip_(chip), random_(random) {
    chip_.onWriteStarted([this](Cycles duration) { writeStarted(duration); });
}

void PowerCutSchedule::cutAt(Cycles when) {
    cutsAt_.insert(std::max(when, chip_.now()));
    stopChipAtNextCut();
}

void PowerCutSchedule::cutWithin(Cycles window) {
    cutAt(chip_.now() + std::uniform_int_distribution<Cycles>(0, window - 1)(random_));
}

void PowerCutSchedule::cutInComingWrite() {
    writesBeforeCut_ = std::uniform_int_distribution<int>(0, 1)(random_);
}

bool PowerCutSchedule::due() const {
    return !cutsAt_.empty() && chip_.now() >= *cutsAt_.begin();
}

void PowerCutSchedule::cutMade() {
    cutsAt_.erase(cutsAt_.begin(), cutsAt_.upper_bound(chip_.now()));
    writesBeforeCut_.reset();
    stopChipAtNextCut();
}

void PowerCutSchedule::writeStarted(Cycles duration) {
    if (!writesBeforeCut_) return;
    if (*writesBeforeCut_ > 0) {
        --*writesBeforeCut_;
        return;
    }
    writesBeforeCut_.reset();
    cutWithin(duration);
}

void PowerCutSchedule::stopChipAtNextCut() {
    chip_.stopAt(cutsAt_.empty() ? std::nullopt : std::optional(*cutsAt_.begin()));
}

} // namespace korvel::board
