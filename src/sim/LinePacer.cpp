#include "LinePacer.h"

#include <algorithm>
#include <cstdint>

namespace korvel::sim {

namespace {
constexpr std::int64_t bitsPerChar = 10; // start bit, 8 data bits, stop bit
constexpr std::int64_t nanosPerSecond = 1'000'000'000;
} // namespace

SimDuration LinePacer::timeFor(std::size_t chars) const {
    if (!baud_) return SimDuration::zero();
    const std::int64_t bitNanos = static_cast<std::int64_t>(chars) * bitsPerChar * nanosPerSecond;
    const std::int64_t baud = *baud_;
    return SimDuration((bitNanos + baud - 1) / baud);
}

std::vector<SimTime> LinePacer::schedule(SimTime requestStart, std::size_t requestChars,
                                         std::size_t answerChars) {
    std::vector<SimTime> times;
    times.reserve(answerChars);
    for (std::size_t k = 0; k < answerChars; ++k) {
        SimTime at = requestStart + timeFor(requestChars + 1 + k);
        if (lineFreeAt_) at = std::max(at, *lineFreeAt_ + timeFor(1));
        lineFreeAt_ = at;
        times.push_back(at);
    }
    return times;
}

} // namespace korvel::sim
