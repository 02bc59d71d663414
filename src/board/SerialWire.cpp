#include "SerialWire.h"

#include <algorithm>
#include <cmath>

namespace korvel::board {

namespace {

constexpr int frameBits = 10;
// Where the receiver samples the stop bit, in its own bits from the edge.
constexpr double stopSample = 9.5;

} // namespace

double SerialWire::send(std::uint8_t byte, double from, double bitTime) {
    const double start = frames_.empty() ? from : std::max(from, frames_.back().end());
    // Start bit low, the data LSB first, stop bit high.
    const auto bits = static_cast<std::uint16_t>((byte << 1) | (1u << 9));
    frames_.push_back({start, bitTime, bits});
    return frames_.back().end();
}

bool SerialWire::level(double at) const {
    for (const Frame& frame : frames_) {
        if (at < frame.start) return true;
        if (at < frame.end()) {
            const int bit = std::clamp(static_cast<int>((at - frame.start) / frame.bitTime), 0,
                                       frameBits - 1);
            return (frame.bits >> bit) & 1u;
        }
    }
    return true; // idle
}

// The first high-to-low change at or after `from`. Levels change only where
// a frame's bits meet, and the bit before a frame (idle or a stop bit) is high.
std::optional<double> SerialWire::nextFallingEdge(double from) const {
    for (const Frame& frame : frames_) {
        if (frame.end() <= from) continue;
        bool before = true;
        for (int bit = 0; bit < frameBits; ++bit) {
            const bool now = (frame.bits >> bit) & 1u;
            const double at = frame.start + bit * frame.bitTime;
            if (before && !now && at >= from) return at;
            before = now;
        }
    }
    return std::nullopt;
}

std::optional<double> SerialWire::nextStart(double bitTime) const {
    for (double from = receiverFrom_;;) {
        const auto edge = nextFallingEdge(from);
        if (!edge) return std::nullopt;
        // A start bit still low in its middle; a glitch otherwise.
        if (!level(*edge + bitTime / 2)) return edge;
        from = *edge + bitTime / 2;
    }
}

ReceivedCharacter SerialWire::receive(double bitTime) {
    ReceivedCharacter received;
    received.start = nextStart(bitTime).value_or(receiverFrom_);
    for (int bit = 0; bit < 8; ++bit)
        if (level(received.start + (1.5 + bit) * bitTime))
            received.byte = static_cast<std::uint8_t>(received.byte | (1u << bit));
    received.end = received.start + stopSample * bitTime;
    received.framingError = !level(received.end);
    receiverFrom_ = received.end;
    forgetPast();
    return received;
}

std::optional<ReceivedCharacter> SerialWire::receiveBy(double until, double bitTime) {
    const auto start = nextStart(bitTime);
    if (!start || *start + stopSample * bitTime > until) return std::nullopt;
    return receive(bitTime);
}

void SerialWire::forgetPast() {
    while (!frames_.empty() && frames_.front().end() <= receiverFrom_)
        frames_.pop_front();
}

void SerialWire::clear() {
    frames_.clear();
}

} // namespace korvel::board
