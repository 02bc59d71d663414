#pragma once

#include "ChipEvents.h"
#include "ChipModel.h"
#include "Random.h"
#include "RegisterHook.h"
#include "SimavrModule.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct avr_flash_t;

namespace korvel::board {

// Self-programming (SPM) as the chip does it, where simavr does every
// operation at once and anywhere:
// - A page erase or write of the read-while-write (RWW) section runs for its
//   time while the CPU goes on; SPMEN stays set until it is done, RWWSB until
//   the program re-enables the section (RWWSRE). Until then the section reads
//   as the complement of its bytes, so that no check of what was written can
//   pass, and running code there stops the chip (see EmulatedChip).
// - One of the no-read-while-write (NRWW) section halts the CPU for its time.
// - An SPM outside the boot section, while an operation runs, or while an
//   EEPROM write runs, does nothing; page addresses wrap at the end of flash.
// - A page write only clears bits, as flash cells do: a page not erased first
//   ends up with the AND of old and new.
// - An erase or write cut short by a reset or a power cut leaves its page
//   partly done, word by word at random.
// - The temporary page buffer is the board's, not simavr's: simavr empties
//   its own to 0x00FF a word (and does so after the board's reset), where the
//   chip's reads 0xFFFF after every reset and every RWWSRE.
class SelfProgramming : private BoardModule {
public:
    SelfProgramming(avr_t* avr, const ChipModel& model, std::uint32_t bootStart, Random& random,
                    ChipEvents& events, std::function<bool()> eepromWriting);

    bool writing() const { return operation_.has_value(); }
    // RWWSB: the read-while-write section cannot be read or run.
    bool rwwBlocked() const { return hidden_; }
    // The CPU waits for an erase or write of the NRWW section until then.
    std::optional<Cycles> cpuHeldUntil() const;
    // "a page write at 0x1380"; empty when none runs.
    std::string underWay() const;
    // The power goes: the operation under way stops where it is. Says how far it got.
    std::string cutShort();
    // `flash` (a copy of the whole flash) as it is, not as the program reads it now.
    void reveal(std::span<std::uint8_t> flash) const;

private:
    enum class Kind { Erase, Write };
    struct Operation {
        Kind kind;
        std::uint32_t page;             // its first byte
        std::vector<std::uint8_t> old;  // the page before
        std::vector<std::uint8_t> goal; // the page once done
        std::optional<Cycles> cpuHeldUntil;
    };

    void controlWritten(std::uint8_t value);
    bool takeIoctl(std::uint32_t control) override;
    void chipReset() override;
    void spm();
    void startOperation(Kind kind, std::uint32_t address);
    static std::uint64_t finished(avr_t* avr, std::uint64_t when, void* self);
    static std::uint64_t windowClosed(avr_t* avr, std::uint64_t when, void* self);
    std::uint8_t operationBits() const;
    void setHidden(bool hidden);
    std::string leaveHalfDone();
    void clearControl(std::uint8_t bits);
    void fillBuffer(std::uint32_t address);
    void emptyBuffer();

    avr_t* avr_;
    const ChipModel& model_;
    std::uint32_t bootStart_;
    Random& random_;
    ChipEvents& events_;
    std::function<bool()> eepromWriting_;
    avr_flash_t* flash_;
    RegisterHook control_;
    std::optional<Operation> operation_;
    std::vector<std::uint16_t> buffer_; // the temporary page buffer, a word each
    std::vector<bool> bufferFilled_;    // a word takes one fill until it is emptied
    bool hidden_ = false;
};

} // namespace korvel::board
