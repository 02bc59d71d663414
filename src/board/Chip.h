#pragma once

#include "MemoryImage.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>
#include <stdexcept>
#include <string>
#include <vector>

struct avr_t;

namespace korvel::board {

using Cycles = std::uint64_t;

// A firmware image the chip cannot take, or a chip simavr cannot make.
struct ChipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ResetCause { PowerOn, External };

// An ATmega328P at 16 MHz in simavr, with what simavr leaves out of the real
// chip put back: the boot reset vector, the clock, the reset flags, and the
// time flash and EEPROM writes hold the CPU.
class Chip {
public:
    static constexpr std::uint32_t flashSize = 32 * 1024;
    static constexpr std::uint32_t eepromSize = 1024;
    static constexpr std::uint32_t frequency = 16'000'000;

    // Cycles per nanosecond in lowest terms (2/125), so that neither way
    // overflows in any time a board runs.
    using CyclesPerNanosecond = std::ratio<frequency, 1'000'000'000>;
    static constexpr Cycles cyclesIn(std::chrono::nanoseconds time) {
        return static_cast<Cycles>(time.count()) * CyclesPerNanosecond::num /
               CyclesPerNanosecond::den;
    }
    static constexpr std::chrono::nanoseconds timeOf(Cycles cycles) {
        return std::chrono::nanoseconds(static_cast<std::int64_t>(
            cycles * CyclesPerNanosecond::den / CyclesPerNanosecond::num));
    }

    // The bootloader starts where its image starts, as the boot size fuses and
    // BOOTRST would make it. Throws ChipError.
    Chip(const sim::MemoryImage& bootloader, const sim::MemoryImage& application,
         const sim::MemoryImage& eeprom);
    ~Chip();
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;

    avr_t* avr() const { return avr_; }
    Cycles now() const;
    std::uint32_t bootStart() const { return bootStart_; }

    // The chip starts again from the bootloader with the reset flag of `cause`.
    void reset(ResetCause cause);
    // Runs the CPU until the emulated clock reaches `until`. A chip that has
    // crashed or sleeps with interrupts off stays still until the next reset,
    // while its clock goes on.
    void runUntil(Cycles until);
    // Why the CPU stopped, once, when it has; empty while it runs.
    std::optional<std::string> takeHaltReport();

    std::vector<std::uint8_t> flash() const;
    std::vector<std::uint8_t> eeprom() const;
    // When flash or EEPROM was last written; empty before the first write.
    std::optional<Cycles> lastMemoryWrite() const { return lastMemoryWrite_; }

private:
    static void eepromControlWritten(avr_t* avr, std::uint16_t address, std::uint8_t value,
                                     void* chip);
    static void spmControlWritten(avr_t* avr, std::uint16_t address, std::uint8_t value,
                                  void* chip);
    static std::uint64_t rwwWriteDone(avr_t* avr, std::uint64_t when, void* chip);
    void holdCpu(Cycles cycles);

    avr_t* avr_ = nullptr;
    std::uint32_t bootStart_ = 0;
    Cycles eepromHold_ = 0; // due after the current instruction
    Cycles spmHold_ = 0;    // due once the SPM it announces has run
    bool spmInRww_ = false; // that SPM writes the application section
    std::optional<Cycles> lastMemoryWrite_;
    bool halted_ = false;
    bool haltReported_ = false;
};

} // namespace korvel::board
