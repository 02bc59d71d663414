#pragma once

#include <cstdint>
#include <functional>

struct avr_t;

namespace korvel::board {

// Stands in front of what simavr does when the program writes an I/O register
// (a module's handler, or the plain store), so that the board can look at the
// register before and after, or keep the write from simavr altogether.
class RegisterHook {
public:
    // Gets each value the program writes; `forward` hands a value on to simavr.
    using Handler = std::function<void(std::uint8_t value)>;

    RegisterHook(avr_t* avr, std::uint16_t address, Handler handler);
    RegisterHook(const RegisterHook&) = delete;
    RegisterHook& operator=(const RegisterHook&) = delete;

    // What simavr would have done with `value`.
    void forward(std::uint8_t value);

private:
    static void written(avr_t* avr, std::uint16_t address, std::uint8_t value, void* hook);

    avr_t* avr_;
    std::uint16_t address_;
    Handler handler_;
    void (*simavrWrite_)(avr_t*, std::uint16_t, std::uint8_t, void*) = nullptr;
    void* simavrParam_ = nullptr;
};

} // namespace korvel::board
