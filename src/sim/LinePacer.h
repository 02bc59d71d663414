#pragma once

#include "SimTime.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace korvel::sim {

// Times the target's answers as a real 8N1 line would carry them: ten bits a
// character. An answer cannot be complete before the request and the answer
// itself have crossed the line, and the target's own characters leave one
// after another. Without a rate every answer is due at once.
class LinePacer {
public:
    explicit LinePacer(std::optional<unsigned> baud = std::nullopt) : baud_(baud) {}

    // Time `chars` characters take on the line, rounded up to whole nanoseconds.
    SimDuration timeFor(std::size_t chars) const;

    // When each character of an answer of `answerChars` characters has crossed
    // the line, for a request of `requestChars` characters whose first byte
    // arrived at `requestStart`. Advances the line's own schedule.
    std::vector<SimTime> schedule(SimTime requestStart, std::size_t requestChars,
                                  std::size_t answerChars);

private:
    std::optional<unsigned> baud_;
    std::optional<SimTime> lineFreeAt_; // when the last scheduled character has crossed
};

} // namespace korvel::sim
