#include "SimavrModule.h"

extern "C" {
#include <sim_avr.h>
}

namespace korvel::board {

avr_io_t* findSimavrModule(avr_t* avr, std::string_view kind,
                           const std::function<bool(avr_io_t*)>& which) {
    for (avr_io_t* io = avr->io_port; io; io = io->next)
        if (io->kind && kind == io->kind && (!which || which(io))) return io;
    return nullptr;
}

BoardModule::BoardModule(avr_t* avr, const char* kind) {
    port_.io.kind = kind;
    port_.io.reset = reset;
    port_.io.ioctl = ioctl;
    port_.owner = this;
    // At the head of the list: simavr asks the modules in order.
    avr_register_io(avr, &port_.io);
}

void BoardModule::reset(avr_io_t* io) {
    reinterpret_cast<Port*>(io)->owner->chipReset();
}

int BoardModule::ioctl(avr_io_t* io, std::uint32_t control, void*) {
    return reinterpret_cast<Port*>(io)->owner->takeIoctl(control) ? 0 : -1;
}

} // namespace korvel::board
