#include "Chip.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

extern "C" {
#include <avr_eeprom.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_io.h>
}

namespace korvel::board {

namespace {

using namespace std::chrono_literals;

// Data-space addresses and bits of the ATmega328P.
constexpr std::uint16_t mcusr = 0x54;
constexpr std::uint8_t porf = 1 << 0;
constexpr std::uint8_t extrf = 1 << 1;
constexpr std::uint16_t eecr = 0x3F;
constexpr std::uint8_t eepe = 1 << 1;
constexpr std::uint16_t spmcsr = 0x57;
constexpr std::uint8_t spmen = 1 << 0;
constexpr std::uint8_t pgers = 1 << 1;
constexpr std::uint8_t pgwrt = 1 << 2;
constexpr std::uint8_t rwwsb = 1 << 6;
// The Z register, which holds the address an SPM works on.
constexpr std::uint16_t zLow = 30;
constexpr std::uint16_t zHigh = 31;

// A board left running for a year still keeps time.
constexpr auto year = std::chrono::hours(24 * 365);
static_assert(Chip::cyclesIn(year) == Cycles{Chip::frequency} * 3600 * 24 * 365);
static_assert(Chip::timeOf(Chip::cyclesIn(year)) == year);

// Where the boot size fuses can put the boot section.
constexpr std::array<std::uint32_t, 4> bootStarts{0x7000, 0x7800, 0x7C00, 0x7E00};

// simavr does both at once; the chip's CPU waits this long for each (datasheet
// figures: a page erase or a page write, an EEPROM byte).
constexpr auto pageEraseOrWriteTime = 4250us;
constexpr auto eepromByteTime = 3400us;

std::string hexAddress(std::uint64_t address) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%04llX", static_cast<unsigned long long>(address));
    return text.data();
}

// The image laid out over a memory of `size` bytes that reads 0xFF where nothing is.
std::vector<std::uint8_t> layOut(const sim::MemoryImage& image, std::uint32_t size,
                                 const std::string& what) {
    if (image.size() > size)
        throw ChipError(what + " reaches " + hexAddress(image.size() - 1) + ", beyond the " +
                        std::to_string(size) + " bytes there are");
    std::vector<std::uint8_t> memory = image.toBinary();
    memory.resize(size, sim::MemoryImage::erased);
    return memory;
}

void storeValue(avr_t* avr, avr_io_addr_t address, std::uint8_t value, void*) {
    avr_core_watch_write(avr, address, value);
}

// Calls `hook` after every write of the register. Where no module of simavr
// handles it, a registered hook would stand in for the plain store, so the
// store is registered first; simavr then calls both, in order.
void watchWrites(avr_t* avr, std::uint16_t address, avr_io_write_t hook, void* param) {
    if (!avr->io[AVR_DATA_TO_IO(address)].w.c)
        avr_register_io_write(avr, address, storeValue, nullptr);
    avr_register_io_write(avr, address, hook, param);
}

// The CPU's sleep with nothing to wake it: the board keeps the pace itself.
void keepPace(avr_t*, avr_cycle_count_t) {}

} // namespace

Chip::Chip(const sim::MemoryImage& bootloader, const sim::MemoryImage& application,
           const sim::MemoryImage& eeprom) {
    if (bootloader.empty()) throw ChipError("the bootloader image is empty");
    bootStart_ = *bootloader.lowest();
    if (std::find(bootStarts.begin(), bootStarts.end(), bootStart_) == bootStarts.end())
        throw ChipError("the bootloader starts at " + hexAddress(bootStart_) +
                        ", which is no boot section start (0x7000, 0x7800, 0x7C00, 0x7E00)");
    std::vector<std::uint8_t> flash = layOut(bootloader, flashSize, "the bootloader");
    if (!application.empty()) {
        if (application.size() > bootStart_)
            throw ChipError("the application reaches " + hexAddress(application.size() - 1) +
                            ", into the boot section at " + hexAddress(bootStart_));
        const std::vector<std::uint8_t> code = application.toBinary();
        for (std::uint32_t address = *application.lowest(); address < code.size(); ++address)
            flash[address] = code[address];
    }
    std::vector<std::uint8_t> eepromBytes = layOut(eeprom, eepromSize, "the EEPROM contents");

    avr_ = avr_make_mcu_by_name("atmega328p");
    if (!avr_) throw ChipError("simavr has no ATmega328P");
    if (avr_init(avr_) != 0) {
        avr_terminate(avr_);
        std::free(avr_);
        throw ChipError("simavr could not set up the ATmega328P");
    }
    avr_->frequency = frequency;
    avr_->sleep = keepPace;
    std::memcpy(avr_->flash, flash.data(), flash.size());
    avr_->codeend = avr_->flashend;
    avr_eeprom_desc_t contents{eepromBytes.data(), 0, eepromSize};
    avr_ioctl(avr_, AVR_IOCTL_EEPROM_SET, &contents);
    watchWrites(avr_, eecr, eepromControlWritten, this);
    watchWrites(avr_, spmcsr, spmControlWritten, this);
    reset(ResetCause::PowerOn);
}

Chip::~Chip() {
    avr_terminate(avr_);
    // avr_terminate frees what the chip holds, not the chip simavr allocated.
    std::free(avr_);
}

Cycles Chip::now() const {
    return avr_->cycle;
}

void Chip::eepromControlWritten(avr_t*, std::uint16_t, std::uint8_t value, void* param) {
    auto* chip = static_cast<Chip*>(param);
    if (value & eepe) chip->eepromHold_ = cyclesIn(eepromByteTime);
}

void Chip::spmControlWritten(avr_t* avr, std::uint16_t, std::uint8_t value, void* param) {
    auto* chip = static_cast<Chip*>(param);
    if ((value & spmen) && (value & (pgers | pgwrt))) {
        chip->spmHold_ = cyclesIn(pageEraseOrWriteTime);
        const std::uint32_t address = avr->data[zLow] | (avr->data[zHigh] << 8);
        chip->spmInRww_ = address < chip->bootStart_;
    }
}

avr_cycle_count_t Chip::rwwWriteDone(avr_t* avr, avr_cycle_count_t, void*) {
    avr->data[spmcsr] &= static_cast<std::uint8_t>(~spmen);
    return 0;
}

void Chip::reset(ResetCause cause) {
    avr_reset(avr_);
    // simavr starts at 0 whatever BOOTRST says, and keeps no reset flags.
    avr_->reset_pc = bootStart_;
    avr_->pc = bootStart_;
    avr_->data[mcusr] = cause == ResetCause::PowerOn ? porf : extrf;
    eepromHold_ = 0;
    spmHold_ = 0;
    halted_ = false;
    haltReported_ = false;
}

void Chip::holdCpu(Cycles cycles) {
    // Timers and the UART catch up on the cycles the CPU spent waiting.
    avr_->cycle += cycles;
    lastMemoryWrite_ = avr_->cycle;
}

void Chip::runUntil(Cycles until) {
    while (avr_->cycle < until && !halted_) {
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed) {
            halted_ = true;
            break;
        }
        if (eepromHold_) holdCpu(std::exchange(eepromHold_, 0));
        // The write is announced in SPMCSR and done by the SPM that follows.
        // One in the application (RWW) section lets the CPU run on in the
        // boot section, with SPMEN and RWWSB set until it is done.
        if (spmHold_ && !(avr_->data[spmcsr] & spmen)) {
            if (spmInRww_) {
                avr_->data[spmcsr] |= spmen | rwwsb;
                avr_cycle_timer_register(avr_, std::exchange(spmHold_, 0), rwwWriteDone, this);
                lastMemoryWrite_ = avr_->cycle;
            } else {
                holdCpu(std::exchange(spmHold_, 0));
            }
        }
    }
    if (halted_ && avr_->cycle < until) avr_->cycle = until;
}

std::optional<std::string> Chip::takeHaltReport() {
    if (!halted_ || haltReported_) return std::nullopt;
    haltReported_ = true;
    return (avr_->state == cpu_Crashed ? "the chip crashed at " : "the chip stopped at ") +
           hexAddress(avr_->pc) + "; it waits for a reset";
}

std::vector<std::uint8_t> Chip::flash() const {
    return {avr_->flash, avr_->flash + flashSize};
}

std::vector<std::uint8_t> Chip::eeprom() const {
    avr_eeprom_desc_t contents{nullptr, 0, eepromSize};
    // simavr answers -1 even when it hands the memory over: the pointer tells.
    avr_ioctl(avr_, AVR_IOCTL_EEPROM_GET, &contents);
    if (!contents.ee) throw ChipError("simavr did not hand over the EEPROM");
    return {contents.ee, contents.ee + eepromSize};
}

} // namespace korvel::board
