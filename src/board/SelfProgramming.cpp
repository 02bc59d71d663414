#include "SelfProgramming.h"

#include "ChipError.h"
#include "HexText.h"

#include <algorithm>

extern "C" {
#include <avr_flash.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_regbit.h>
}

namespace korvel::board {

namespace {

avr_flash_t* findFlash(avr_t* avr) {
    auto* flash = findSimavrModule<avr_flash_t>(avr, "flash");
    if (!flash || !(flash->flags & AVR_SELFPROG_HAVE_RWW))
        throw ChipError(std::string("simavr's ") + avr->mmcu +
                        " has no self-programming with a read-while-write section");
    return flash;
}

} // namespace

SelfProgramming::SelfProgramming(avr_t* avr, const ChipModel& model, std::uint32_t bootStart,
                                 Random& random, ChipEvents& events,
                                 std::function<bool()> eepromWriting)
    : BoardModule(avr, "board-spm"), avr_(avr), model_(model), bootStart_(bootStart),
      random_(random), events_(events), eepromWriting_(std::move(eepromWriting)),
      flash_(findFlash(avr)),
      control_(avr, flash_->r_spm, [this](std::uint8_t value) { controlWritten(value); }),
      buffer_(model.pageSize / 2u), bufferFilled_(model.pageSize / 2u) {
    if (flash_->spm_pagesize != model.pageSize)
        throw ChipError(std::string("simavr's ") + avr->mmcu + " writes pages of " +
                        std::to_string(flash_->spm_pagesize) + " bytes, not " +
                        std::to_string(model.pageSize));
    emptyBuffer();
}

std::optional<Cycles> SelfProgramming::cpuHeldUntil() const {
    return operation_ ? operation_->cpuHeldUntil : std::nullopt;
}

std::string SelfProgramming::underWay() const {
    if (!operation_) return {};
    return (operation_->kind == Kind::Erase ? "a page erase at " : "a page write at ") +
           hexAddress(operation_->page);
}

void SelfProgramming::controlWritten(std::uint8_t value) {
    // While an operation runs, the chip keeps SPMCSR as it is but for the
    // interrupt enable.
    if (operation_) {
        const std::uint8_t enable = maskOf(flash_->flash.enable);
        avr_->data[flash_->r_spm] =
            static_cast<std::uint8_t>((avr_->data[flash_->r_spm] & ~enable) | (value & enable));
        return;
    }
    // simavr's own handler is left out: the window it opens for the SPM
    // would close on an erase or write the board runs for milliseconds.
    const std::uint8_t busy = maskOf(flash_->rwwsb);
    avr_core_watch_write(avr_, flash_->r_spm,
                         static_cast<std::uint8_t>((value & ~busy) | (hidden_ ? busy : 0)));
    avr_cycle_timer_cancel(avr_, windowClosed, this);
    if (value & maskOf(flash_->selfprgen)) avr_cycle_timer_register(avr_, 4, windowClosed, this);
}

// No SPM within four cycles of setting SPMEN: the chip clears it and the
// operation's bits.
std::uint64_t SelfProgramming::windowClosed(avr_t*, std::uint64_t, void* param) {
    auto* self = static_cast<SelfProgramming*>(param);
    self->clearControl(self->operationBits());
    return 0;
}

std::uint8_t SelfProgramming::operationBits() const {
    return maskOf(flash_->selfprgen) | maskOf(flash_->pgers) | maskOf(flash_->pgwrt) |
           maskOf(flash_->blbset) | maskOf(flash_->rwwsre);
}

bool SelfProgramming::takeIoctl(std::uint32_t control) {
    if (control != AVR_IOCTL_FLASH_SPM) return false;
    spm();
    return true;
}

void SelfProgramming::clearControl(std::uint8_t bits) {
    avr_->data[flash_->r_spm] &= static_cast<std::uint8_t>(~bits);
}

void SelfProgramming::spm() {
    const std::uint8_t control = avr_->data[flash_->r_spm];
    if (!avr_regbit_get(avr_, flash_->selfprgen)) return;
    avr_cycle_timer_cancel(avr_, windowClosed, this);
    // avr->pc is still the SPM's own address.
    const auto ignored = [this](const std::string& why) {
        events_.report("the program ran SPM at " + hexAddress(avr_->pc) + " " + why +
                       ": the chip ignores it");
        clearControl(operationBits());
    };
    if (operation_) return ignored("while " + underWay() + " was under way");
    if (avr_->pc < bootStart_) return ignored("outside the boot section");
    if (eepromWriting_()) return ignored("while an EEPROM write was under way");
    std::uint32_t z = avr_->data[R_ZL] | (avr_->data[R_ZH] << 8);
    if (avr_->rampz) z |= static_cast<std::uint32_t>(avr_->data[avr_->rampz]) << 16;
    if (control & maskOf(flash_->pgers)) {
        startOperation(Kind::Erase, z);
    } else if (control & maskOf(flash_->pgwrt)) {
        startOperation(Kind::Write, z);
    } else {
        if (control & maskOf(flash_->rwwsre)) {
            setHidden(false);
            emptyBuffer();
        } else if (!(control & maskOf(flash_->blbset))) {
            // The lock bits are not modelled: setting them does nothing.
            fillBuffer(z);
        }
        clearControl(operationBits());
        avr_regbit_setto(avr_, flash_->rwwsb, hidden_ ? 1 : 0);
    }
}

void SelfProgramming::fillBuffer(std::uint32_t address) {
    const std::size_t word = (address >> 1) % buffer_.size();
    if (bufferFilled_[word]) return;
    buffer_[word] = static_cast<std::uint16_t>(avr_->data[0] | (avr_->data[1] << 8));
    bufferFilled_[word] = true;
}

void SelfProgramming::emptyBuffer() {
    std::fill(buffer_.begin(), buffer_.end(), 0xFFFF);
    std::fill(bufferFilled_.begin(), bufferFilled_.end(), false);
}

void SelfProgramming::startOperation(Kind kind, std::uint32_t address) {
    const std::uint32_t size = model_.pageSize;
    const std::uint32_t page = (address & ~(size - 1)) % model_.flashSize;
    // The bytes as they are, whatever the program would read now.
    const bool wasHidden = hidden_;
    setHidden(false);
    Operation operation{kind, page, {avr_->flash + page, avr_->flash + page + size}, {}, {}};
    operation.goal.assign(size, 0xFF);
    if (kind == Kind::Write) {
        for (std::uint32_t word = 0; word < size / 2; ++word) {
            const std::uint16_t filled = buffer_[word];
            operation.goal[2 * word] = operation.old[2 * word] & (filled & 0xFF);
            operation.goal[2 * word + 1] = operation.old[2 * word + 1] & (filled >> 8);
        }
        emptyBuffer();
    }
    std::copy(operation.goal.begin(), operation.goal.end(), avr_->flash + page);

    const Cycles duration = cyclesIn(model_.pageWriteTime);
    if (page < model_.nrwwStart) {
        setHidden(true);
    } else {
        setHidden(wasHidden);
        operation.cpuHeldUntil = avr_->cycle + duration;
    }
    operation_ = std::move(operation);
    // SPMEN and the operation's bit stay set until it is done.
    avr_regbit_setto(avr_, flash_->rwwsb, hidden_ ? 1 : 0);
    avr_cycle_timer_register(avr_, duration, finished, this);
    events_.writeStarted(duration);
}

std::uint64_t SelfProgramming::finished(avr_t*, std::uint64_t, void* param) {
    auto* self = static_cast<SelfProgramming*>(param);
    self->operation_.reset();
    self->clearControl(self->operationBits());
    return 0;
}

void SelfProgramming::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    // Its own complement both ways: nothing to keep aside.
    std::for_each(avr_->flash, avr_->flash + model_.nrwwStart,
                  [](std::uint8_t& byte) { byte = static_cast<std::uint8_t>(~byte); });
}

void SelfProgramming::reveal(std::span<std::uint8_t> flash) const {
    if (!hidden_) return;
    std::for_each(flash.begin(), flash.begin() + model_.nrwwStart,
                  [](std::uint8_t& byte) { byte = static_cast<std::uint8_t>(~byte); });
}

std::string SelfProgramming::cutShort() {
    if (!operation_) return {};
    avr_cycle_timer_cancel(avr_, finished, this);
    return leaveHalfDone();
}

void SelfProgramming::chipReset() {
    // simavr has dropped its cycle timers, the end of the operation with them.
    if (operation_) events_.report("a reset cut short " + underWay() + ": " + leaveHalfDone());
    setHidden(false);
    emptyBuffer();
}

std::string SelfProgramming::leaveHalfDone() {
    const Operation operation = std::move(*operation_);
    operation_.reset();
    setHidden(false);
    // Each word (the unit a page is programmed in) is done, untouched, or
    // partly done: some of the bits it was to change have changed.
    unsigned done = 0;
    unsigned partly = 0;
    std::uniform_int_distribution<unsigned> outcome(0, 2);
    std::uniform_int_distribution<unsigned> bits(0, 0xFF);
    std::uint8_t* page = avr_->flash + operation.page;
    for (std::size_t at = 0; at < operation.old.size(); at += 2) {
        const unsigned choice = outcome(random_);
        for (std::size_t byte = at; byte < at + 2; ++byte) {
            const std::uint8_t old = operation.old[byte];
            const std::uint8_t goal = operation.goal[byte];
            const auto some = static_cast<std::uint8_t>(bits(random_));
            page[byte] = choice == 0   ? old
                         : choice == 1 ? goal
                         : operation.kind == Kind::Erase
                             ? static_cast<std::uint8_t>(old | some)
                             : static_cast<std::uint8_t>(old & (goal | some));
        }
        done += choice == 1;
        partly += choice == 2;
    }
    const unsigned words = static_cast<unsigned>(operation.old.size() / 2);
    const char* verb = operation.kind == Kind::Erase ? "erased" : "written";
    return std::to_string(done) + " of " + std::to_string(words) + " words " + verb + ", " +
           std::to_string(partly) + " partly, the rest as they were";
}

} // namespace korvel::board
