#include "RegisterHook.h"

extern "C" {
#include <sim_avr.h>
#include <sim_io.h>
}

namespace korvel::board {

RegisterHook::RegisterHook(avr_t* avr, std::uint16_t address, Handler handler)
    : avr_(avr), address_(address), handler_(std::move(handler)) {
    // simavr keeps one write handler per register (a dispatcher when several
    // asked); this one takes its place and calls it in turn.
    auto& slot = avr->io[AVR_DATA_TO_IO(address)].w;
    simavrWrite_ = slot.c;
    simavrParam_ = slot.param;
    slot.c = written;
    slot.param = this;
}

void RegisterHook::written(avr_t*, std::uint16_t, std::uint8_t value, void* hook) {
    static_cast<RegisterHook*>(hook)->handler_(value);
}

void RegisterHook::forward(std::uint8_t value) {
    if (simavrWrite_)
        simavrWrite_(avr_, address_, value, simavrParam_);
    else
        avr_core_watch_write(avr_, address_, value);
}

} // namespace korvel::board
