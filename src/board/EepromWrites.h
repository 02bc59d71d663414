#pragma once

#include "ChipEvents.h"
#include "ChipModel.h"
#include "Random.h"
#include "RegisterHook.h"
#include "SimavrModule.h"

#include <functional>
#include <optional>
#include <string>

struct avr_eeprom_t;

namespace korvel::board {

// EEPROM writes as the chip does them, where simavr writes the byte and
// clears EEPE at once: EEPE stays set for the write's time while the CPU goes
// on, and meanwhile the chip neither reads EEPROM nor starts another write. A
// write started while flash is being erased or written does nothing. A reset
// lets a write finish; a power cut leaves its byte old, erased or new.
class EepromWrites : private BoardModule {
public:
    EepromWrites(avr_t* avr, const ChipModel& model, Random& random, ChipEvents& events,
                 std::function<bool()> flashWriting);

    bool writing() const { return write_.has_value(); }
    // "an EEPROM write at 0x03FF"; empty when none runs.
    std::string underWay() const;
    // The power goes: says what the byte was left holding.
    std::string cutShort();

private:
    struct Write {
        std::uint16_t address;
        std::uint8_t old;
        std::uint8_t value;
    };

    void controlWritten(std::uint8_t value);
    void chipReset() override;
    static std::uint64_t finished(avr_t* avr, std::uint64_t when, void* self);
    std::uint8_t writeBit() const;

    avr_t* avr_;
    const ChipModel& model_;
    Random& random_;
    ChipEvents& events_;
    std::function<bool()> flashWriting_;
    avr_eeprom_t* eeprom_;
    RegisterHook control_;
    std::optional<Write> write_;
};

} // namespace korvel::board
