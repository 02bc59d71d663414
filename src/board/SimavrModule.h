#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

extern "C" {
#include <sim_io.h>
#include <sim_regbit.h>
}

namespace korvel::board {

// One of simavr's modules of the chip, by its kind ("flash", "eeprom",
// "watchdog"): the first, or the first that `which` takes where the chip has
// several ("uart"); none when the chip has none.
avr_io_t* findSimavrModule(avr_t* avr, std::string_view kind,
                           const std::function<bool(avr_io_t*)>& which = {});

template <class Module>
Module* findSimavrModule(avr_t* avr, std::string_view kind,
                         const std::function<bool(Module*)>& which = {}) {
    // Each module's own structure starts with the avr_io_t simavr lists.
    const auto as = [](avr_io_t* io) { return reinterpret_cast<Module*>(io); };
    if (!which) return as(findSimavrModule(avr, kind));
    return as(findSimavrModule(avr, kind, [&](avr_io_t* io) { return which(as(io)); }));
}

// The bits of a register that one of simavr's bit descriptions names.
inline std::uint8_t maskOf(avr_regbit_t bit) {
    return static_cast<std::uint8_t>(bit.mask << bit.bit);
}

// A module of the board's own among simavr's: told of every reset of the chip
// (simavr's own, the watchdog's, included), and asked each ioctl before
// simavr's modules are.
class BoardModule {
public:
    BoardModule(const BoardModule&) = delete;
    BoardModule& operator=(const BoardModule&) = delete;

protected:
    BoardModule(avr_t* avr, const char* kind);
    ~BoardModule() = default;

    // Called by simavr while it resets the chip, after its cycle timers are gone.
    virtual void chipReset() {}
    // True when the module took the ioctl; simavr's modules then never see it.
    virtual bool takeIoctl(std::uint32_t) { return false; }

private:
    struct Port {
        avr_io_t io; // first, so that simavr's pointer to it is one to the port
        BoardModule* owner;
    };
    static void reset(avr_io_t* io);
    static int ioctl(avr_io_t* io, std::uint32_t control, void* parameter);

    Port port_{};
};

} // namespace korvel::board
