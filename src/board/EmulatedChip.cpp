#include "EmulatedChip.h"

#include "HexText.h"
#include "SimavrModule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

extern "C" {
#include <avr_eeprom.h>
#include <avr_watchdog.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_io.h>
#include <sim_regbit.h>
}

namespace korvel::board {

namespace {

using namespace std::chrono_literals;

// A board left running for a year still keeps time.
constexpr auto year = std::chrono::hours(24 * 365);
static_assert(cyclesIn(year) == Cycles{clockFrequency} * 3600 * 24 * 365);
static_assert(timeOf(cyclesIn(year)) == year);

std::string bootStartList(const ChipModel& model) {
    std::string list;
    for (const std::uint32_t start : model.bootStarts)
        list += (list.empty() ? "" : ", ") + hexAddress(start);
    return list;
}

// The image laid out over a memory of `size` bytes that reads 0xFF where nothing is.
std::vector<std::uint8_t> layOut(const hex::MemoryImage& image, std::uint32_t size,
                                 ChipImage what) {
    if (image.size() > size)
        throw ImageFitError(what, "reaches " + hexAddress(image.size() - 1) + ", beyond the " +
                                      std::to_string(size) + " bytes there are");
    std::vector<std::uint8_t> memory = image.toBinary();
    memory.resize(size, hex::MemoryImage::erased);
    return memory;
}

// The CPU's sleep with nothing to wake it: the board keeps the pace itself.
void keepPace(avr_t*, avr_cycle_count_t) {}

// Only there to end a sleeping CPU's leap through time at the stop.
avr_cycle_count_t wakeForStop(avr_t*, avr_cycle_count_t, void*) {
    return 0;
}

} // namespace

void EmulatedChip::Terminate::operator()(avr_t* avr) const {
    avr_terminate(avr);
    // avr_terminate frees what the chip holds, not the chip simavr allocated.
    std::free(avr);
}

EmulatedChip::EmulatedChip(const ChipModel& model, const ChipImages& images, Random& random)
    : model_(model), random_(random) {
    if (images.bootloader.empty()) throw ChipError("the bootloader image is empty");
    bootStart_ = *images.bootloader.lowest();
    if (std::find(model.bootStarts.begin(), model.bootStarts.end(), bootStart_) ==
        model.bootStarts.end())
        throw ImageFitError(ChipImage::Bootloader, "starts at " + hexAddress(bootStart_) +
                                                       ", which is no boot section start of the " +
                                                       std::string(model.title) + " (" +
                                                       bootStartList(model) + ")");
    std::vector<std::uint8_t> flash =
        layOut(images.bootloader, model.flashSize, ChipImage::Bootloader);
    if (!images.application.empty()) {
        if (images.application.size() > bootStart_)
            throw ImageFitError(ChipImage::Application,
                                "reaches " + hexAddress(images.application.size() - 1) +
                                    ", into the boot section at " + hexAddress(bootStart_));
        const std::vector<std::uint8_t> code = images.application.toBinary();
        for (std::uint32_t address = *images.application.lowest(); address < code.size(); ++address)
            flash[address] = code[address];
    }
    std::vector<std::uint8_t> eeprom = layOut(images.eeprom, model.eepromSize, ChipImage::Eeprom);

    avr_.reset(avr_make_mcu_by_name(std::string(model.name).c_str()));
    if (!avr_) throw ChipError("simavr has no " + std::string(model.title));
    if (avr_init(avr_.get()) != 0)
        throw ChipError("simavr could not set up the " + std::string(model.title));
    avr_t* avr = avr_.get();
    if (avr->flashend + 1 != model.flashSize ||
        avr->reset_flags.porf.reg != model.resetFlagRegister)
        throw ChipError("simavr's " + std::string(model.name) + " is not the " +
                        std::string(model.title) + " the board knows");
    avr->frequency = clockFrequency;
    avr->sleep = keepPace;
    std::memcpy(avr->flash, flash.data(), flash.size());
    avr->codeend = avr->flashend;
    avr_eeprom_desc_t contents{eeprom.data(), 0, static_cast<std::uint16_t>(eeprom.size())};
    avr_ioctl(avr, AVR_IOCTL_EEPROM_SET, &contents);

    events_.report = [this](const std::string& text) { reports_.push_back(text); };
    events_.writeStarted = [this](Cycles duration) { writeStarted(duration); };
    selfProgramming_ =
        std::make_unique<SelfProgramming>(avr, model_, bootStart_, random_, events_, [this] {
            return eepromWrites_ && eepromWrites_->writing();
        });
    eepromWrites_ = std::make_unique<EepromWrites>(avr, model_, random_, events_,
                                                   [this] { return selfProgramming_->writing(); });
    // simavr starts at 0 whatever BOOTRST says.
    avr->reset_pc = bootStart_;
    reset(ResetCause::PowerOn);
}

EmulatedChip::~EmulatedChip() = default;

avr_t* EmulatedChip::avr() const {
    return avr_.get();
}

Cycles EmulatedChip::now() const {
    return avr_->cycle;
}

void EmulatedChip::reset(ResetCause cause) {
    avr_t* avr = avr_.get();
    const auto& flags = avr->reset_flags;
    std::uint8_t kept = 0;
    if (cause == ResetCause::PowerOn) {
        // A watchdog reset simavr has begun but not done would set WDRF.
        if (auto* watchdog = findSimavrModule<avr_watchdog_t>(avr, "watchdog");
            watchdog && watchdog->reset_context.wdrf) {
            watchdog->reset_context.wdrf = 0;
            avr->run = watchdog->reset_context.avr_run;
        }
    } else {
        // The chip keeps the flags of earlier resets until the program clears them.
        kept = avr->data[flags.extrf.reg];
    }
    avr_reset(avr);
    if (cause == ResetCause::PowerOn) powerUp();
    avr->data[flags.extrf.reg] |= kept;
    avr_regbit_set(avr, cause == ResetCause::PowerOn ? flags.porf : flags.extrf);
    halted_ = false;
    if (stop_ && *stop_ > avr->cycle)
        avr_cycle_timer_register(avr, *stop_ - avr->cycle, wakeForStop, this);
}

// Registers and RAM come up holding anything.
void EmulatedChip::powerUp() {
    avr_t* avr = avr_.get();
    std::uniform_int_distribution<unsigned> byte(0, 0xFF);
    const auto scramble = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t at = from; at <= to; ++at)
            avr->data[at] = static_cast<std::uint8_t>(byte(random_));
    };
    scramble(0, 31);
    scramble(avr->ioend + 1u, avr->ramend);
}

std::string EmulatedChip::cutPower() {
    std::string caught;
    const auto stop = [&caught](std::string underWay, const std::string& left) {
        caught += (caught.empty() ? "" : " and ") + underWay + " (" + left + ")";
    };
    if (selfProgramming_->writing()) {
        std::string underWay = selfProgramming_->underWay();
        stop(std::move(underWay), selfProgramming_->cutShort());
    }
    if (eepromWrites_->writing()) {
        std::string underWay = eepromWrites_->underWay();
        stop(std::move(underWay), eepromWrites_->cutShort());
    }
    if (!caught.empty()) lastMemoryWrite_ = now();
    reset(ResetCause::PowerOn);
    return caught.empty() ? "nothing was being written" : caught + " was under way";
}

void EmulatedChip::stopAt(std::optional<Cycles> when) {
    stop_ = when;
    // A sleeping CPU leaps to its next timer: one is there for the stop.
    if (stop_)
        avr_cycle_timer_register(avr_.get(), *stop_ - std::min(*stop_, now()), wakeForStop, this);
    else
        avr_cycle_timer_cancel(avr_.get(), wakeForStop, this);
}

void EmulatedChip::onWriteStarted(std::function<void(Cycles duration)> listener) {
    writeListener_ = std::move(listener);
}

// Where a run to `until` stops: there, or at the stop before it.
Cycles EmulatedChip::runEnd(Cycles until) const {
    return stop_ ? std::min(until, *stop_) : until;
}

void EmulatedChip::writeStarted(Cycles duration) {
    lastMemoryWrite_ = now();
    if (writeListener_) writeListener_(duration);
}

void EmulatedChip::runUntil(Cycles until) {
    avr_t* avr = avr_.get();
    while (!halted_) {
        const Cycles stop = runEnd(until);
        if (avr->cycle >= stop) break;
        // An erase or write of the no-read-while-write section: the CPU waits;
        // timers, the UART among them, go on.
        if (const auto held = selfProgramming_->cpuHeldUntil(); held && *held > avr->cycle) {
            avr->cycle = std::min(*held, stop);
            avr_cycle_timer_process(avr);
            continue;
        }
        const int state = avr_run(avr);
        if (state == cpu_Done || state == cpu_Crashed) {
            halt((state == cpu_Crashed ? "the chip crashed at " : "the chip stopped at ") +
                 hexAddress(avr->pc));
            break;
        }
        if (state == cpu_Stopped) return;
        if (selfProgramming_->rwwBlocked() && avr->pc < model_.nrwwStart) {
            halt("the program went to " + hexAddress(avr->pc) +
                 " in the read-while-write section while RWWSB was set (a page of it being "
                 "erased or written, or not yet re-enabled): the chip would have run garbage");
            break;
        }
    }
    if (halted_) avr->cycle = std::max(avr->cycle, runEnd(until));
}

void EmulatedChip::halt(const std::string& why) {
    halted_ = true;
    reports_.push_back(why + "; it waits for a reset");
}

bool EmulatedChip::heldByDebugger() const {
    return avr_->state == cpu_Stopped;
}

std::vector<std::string> EmulatedChip::takeReports() {
    return std::exchange(reports_, {});
}

std::vector<std::uint8_t> EmulatedChip::flash() const {
    std::vector<std::uint8_t> bytes(avr_->flash, avr_->flash + model_.flashSize);
    selfProgramming_->reveal(bytes);
    return bytes;
}

std::vector<std::uint8_t> EmulatedChip::eeprom() const {
    avr_eeprom_desc_t contents{nullptr, 0, static_cast<std::uint16_t>(model_.eepromSize)};
    // simavr answers -1 even when it hands the memory over: the pointer tells.
    avr_ioctl(avr_.get(), AVR_IOCTL_EEPROM_GET, &contents);
    if (!contents.ee) throw ChipError("simavr did not hand over the EEPROM");
    return {contents.ee, contents.ee + model_.eepromSize};
}

} // namespace korvel::board
