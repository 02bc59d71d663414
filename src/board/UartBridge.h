#pragma once

#include "Chip.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

struct avr_irq_t;
struct avr_uart_t;

namespace korvel::board {

// The wire between the host and the chip's USART0. simavr takes any number of
// characters at once into a 64-character queue; the chip has a two-character
// buffer and a line that brings one character per frame. So the host's bytes
// wait here and enter the chip one frame apart, and a character that finds two
// unread ones waiting is lost, as the chip would lose it.
class UartBridge {
public:
    explicit UartBridge(Chip& chip); // throws ChipError
    UartBridge(const UartBridge&) = delete;
    UartBridge& operator=(const UartBridge&) = delete;

    // Bytes the host wrote, arriving now.
    void receive(std::string_view bytes);
    // What the chip has sent since the last call.
    std::string takeOutput() { return std::exchange(output_, {}); }
    // Puts the line back to work after the chip reset itself (watchdog) while
    // characters were on their way; call after running the chip.
    void keepLineMoving();
    // The chip was reset from outside: what was still on the line reaches a
    // receiver that is off.
    void chipReset();

    std::uint64_t lostCharacters() const { return lost_; }
    // The characters lost since the last call.
    std::string takeLost() { return std::exchange(lostSinceTaken_, {}); }

private:
    static void transmitted(avr_irq_t* irq, std::uint32_t value, void* bridge);
    static std::uint64_t nextCharacterStarts(avr_t* avr, std::uint64_t when, void* bridge);
    Cycles frameTime() const;
    void deliver(std::uint8_t byte);

    Chip& chip_;
    avr_uart_t* uart_ = nullptr;
    avr_irq_t* input_ = nullptr;
    std::deque<std::uint8_t> line_; // written by the host, not yet in the chip
    std::string output_;
    std::uint64_t lost_ = 0;
    std::string lostSinceTaken_;
};

} // namespace korvel::board
