#include "EepromWrites.h"

#include "ChipError.h"
#include "HexText.h"

extern "C" {
#include <avr_eeprom.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_regbit.h>
}

namespace korvel::board {

namespace {

avr_eeprom_t* findEeprom(avr_t* avr, const ChipModel& model) {
    auto* eeprom = findSimavrModule<avr_eeprom_t>(avr, "eeprom");
    if (!eeprom) throw ChipError(std::string("simavr's ") + avr->mmcu + " has no EEPROM");
    if (eeprom->size != model.eepromSize)
        throw ChipError(std::string("simavr's ") + avr->mmcu + " has " +
                        std::to_string(eeprom->size) + " bytes of EEPROM, not " +
                        std::to_string(model.eepromSize));
    return eeprom;
}

} // namespace

EepromWrites::EepromWrites(avr_t* avr, const ChipModel& model, Random& random, ChipEvents& events,
                           std::function<bool()> flashWriting)
    : BoardModule(avr, "board-eeprom"), avr_(avr), model_(model), random_(random), events_(events),
      flashWriting_(std::move(flashWriting)), eeprom_(findEeprom(avr, model)),
      control_(avr, eeprom_->r_eecr, [this](std::uint8_t value) { controlWritten(value); }) {}

std::uint8_t EepromWrites::writeBit() const {
    return maskOf(eeprom_->eepe);
}

std::string EepromWrites::underWay() const {
    return write_ ? "an EEPROM write at " + hexAddress(write_->address) : std::string();
}

void EepromWrites::controlWritten(std::uint8_t value) {
    const std::uint8_t readBit = maskOf(eeprom_->eere);
    if (write_) {
        control_.forward(static_cast<std::uint8_t>(value & ~(writeBit() | readBit)));
        avr_->data[eeprom_->r_eecr] |= writeBit();
        return;
    }
    // As simavr decides it: EEMPE set before this write, EEPE in it.
    const bool starts = avr_regbit_get(avr_, eeprom_->eempe) && (value & writeBit());
    if (starts && flashWriting_()) {
        events_.report("the program started an EEPROM write while flash was being erased or "
                       "written: the board ignores it");
        control_.forward(static_cast<std::uint8_t>(value & ~writeBit()));
        return;
    }
    const auto address = static_cast<std::uint16_t>(
        (avr_->data[eeprom_->r_eearl] | (avr_->data[eeprom_->r_eearh] << 8)) & (eeprom_->size - 1));
    const std::uint8_t old = eeprom_->eeprom[address];
    control_.forward(value);
    if (!starts) return;
    write_ = Write{address, old, eeprom_->eeprom[address]};
    avr_->data[eeprom_->r_eecr] |= writeBit();
    const Cycles duration = cyclesIn(model_.eepromWriteTime);
    avr_cycle_timer_register(avr_, duration, finished, this);
    events_.writeStarted(duration);
}

std::uint64_t EepromWrites::finished(avr_t*, std::uint64_t, void* param) {
    auto* self = static_cast<EepromWrites*>(param);
    self->write_.reset();
    self->avr_->data[self->eeprom_->r_eecr] &= static_cast<std::uint8_t>(~self->writeBit());
    return 0;
}

void EepromWrites::chipReset() {
    // The chip finishes a write across a reset; simavr wrote the byte already.
    write_.reset();
}

std::string EepromWrites::cutShort() {
    if (!write_) return {};
    avr_cycle_timer_cancel(avr_, finished, this);
    const Write write = *write_;
    write_.reset();
    const unsigned outcome = std::uniform_int_distribution<unsigned>(0, 2)(random_);
    const std::uint8_t left = outcome == 0 ? write.old : outcome == 1 ? 0xFF : write.value;
    eeprom_->eeprom[write.address] = left;
    const char* how = outcome == 0   ? "its old value "
                      : outcome == 1 ? "erased, "
                                     : "the new value ";
    return "left " + std::string(how) + hexByte(left);
}

} // namespace korvel::board
