#pragma once

#include "EmulatedChip.h"
#include "HostLine.h"
#include "SerialWire.h"
#include "SimavrModule.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct avr_irq_t;
struct avr_uart_t;

namespace korvel::board {

// The wire between the host and the chip's USART0, both ways. simavr takes
// any number of characters at once into a 64-character queue and hands out
// whatever the program writes; the chip has a receive buffer of two
// characters and a shift register, and a line that carries one frame at a
// time at each end's own rate. So the host's bytes go on a wire at the rate
// the host set, the chip's receiver samples them at the rate its program set
// (from UBRR0 and U2X0), and the chip's bytes reach the host as the host's
// receiver samples them: at matched rates what was sent, at others garbage and
// framing errors, as on a real line. A character that starts while two unread
// ones wait and a third is in the shift register is lost (DOR0), as the chip
// would lose it.
//
// With USB frames, characters cross between the host and the line only at
// 1 ms boundaries of the chip's clock, both ways, as through a USB-serial
// adapter.
class UartBridge : private BoardModule {
public:
    UartBridge(EmulatedChip& chip, std::optional<Cycles> usbFrame); // throws ChipError
    UartBridge(const UartBridge&) = delete;
    UartBridge& operator=(const UartBridge&) = delete;

    // How the host has set up its end; it holds until told otherwise.
    void hostLineIs(const HostLine& line) { host_ = line; }
    // Bytes the host wrote, arriving now.
    void receive(std::string_view bytes);
    // What has reached the host since the last call, as its terminal hands it over.
    std::string takeOutput();
    // The chip is held in reset from outside: what was still on the line
    // reaches a receiver that is off, and what the chip had sent goes out whole.
    void heldInReset();

    std::uint64_t lostCharacters() const { return lost_; }
    // The characters lost since the last call.
    std::string takeLost() { return std::exchange(lostSinceTaken_, {}); }

private:
    struct Arriving {
        Cycles due; // when the host has it
        ReceivedCharacter character;
    };

    // Any reset, the chip's own (watchdog) too, drops simavr's cycle timers,
    // the line's with them: the line goes on at once.
    void chipReset() override;
    static void transmitted(avr_irq_t* irq, std::uint32_t value, void* bridge);
    static std::uint64_t characterStarts(avr_t* avr, std::uint64_t when, void* bridge);
    double chipBitTime() const;
    Cycles frameTime() const;
    Cycles crossingAt(double when) const;
    void scheduleNextCharacter();
    void deliver(const ReceivedCharacter& character);
    void takeFromWire(double until);

    EmulatedChip& chip_;
    std::optional<Cycles> usbFrame_;
    HostLine host_;
    avr_uart_t* uart_ = nullptr;
    avr_irq_t* input_ = nullptr;
    SerialWire toChip_;
    SerialWire toHost_;
    std::deque<Arriving> toHostArriving_; // off the wire, not yet with the host
    std::uint64_t lost_ = 0;
    std::string lostSinceTaken_;
};

} // namespace korvel::board
