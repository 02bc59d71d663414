#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace korvel::board {

// A character as a receiver took it off the wire.
struct ReceivedCharacter {
    double start = 0; // its start bit's falling edge, in chip cycles
    double end = 0;   // the middle of its stop bit, where the receiver is done with it
    std::uint8_t byte = 0;
    bool framingError = false; // the stop bit sampled low
};

// One direction of a serial line: a sender puts 8N1 frames (a start bit, eight
// data bits LSB first, a stop bit) on it at its rate, and a receiver samples
// them at its own, as a UART does. It waits for a falling edge, takes the
// middle of the start bit as proof of one (a high level there is a false
// start), and samples each bit in its middle, counted from that edge. At equal
// rates it takes what was sent; where the rates differ by more than the half
// bit a frame can slip, bits shift into their neighbours and stop bits sample
// low, as on a real line. Times are chip cycles, fractions kept, so that a
// host's rate that is no divisor of the clock keeps its exact bit time.
class SerialWire {
public:
    // Puts `byte` on the wire at `bitTime` cycles a bit, from `from` on or
    // right behind the frame before it, whichever is later. Says where the
    // frame ends.
    double send(std::uint8_t byte, double from, double bitTime);
    // Where a receiver sampling at `bitTime` sees its next start bit on what
    // has been sent so far; none while the wire stays idle.
    std::optional<double> nextStart(double bitTime) const;
    // The character that starts at nextStart(bitTime); the receiver then
    // looks for the next one from the middle of its stop bit.
    ReceivedCharacter receive(double bitTime);
    // The next character when the receiver is done with it by `until`.
    std::optional<ReceivedCharacter> receiveBy(double until, double bitTime);
    // The wire falls idle: what was on it is gone.
    void clear();

private:
    struct Frame {
        double start;
        double bitTime;
        std::uint16_t bits; // bit k is the level of the frame's bit k
        double end() const { return start + 10 * bitTime; }
    };

    bool level(double at) const;
    std::optional<double> nextFallingEdge(double from) const;
    void forgetPast();

    std::deque<Frame> frames_;
    double receiverFrom_ = 0; // the receiver looks for a start bit from here on
};

} // namespace korvel::board
