#pragma once

#include "SimTime.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace korvel::sim {

// Gathers the characters of one record from its ':' on. The host sends records
// without line ends, so the record's own length byte says where it stops.
class RecordCollector {
public:
    // A record that has not grown for this long will not be completed.
    static constexpr SimDuration stallTimeout = std::chrono::milliseconds(100);

    void begin(SimTime now); // the ':' arrived
    bool active() const { return active_; }

    // Adds one character; true when the record is complete. A record whose
    // length digits are unreadable ends at the longest length a record can have.
    bool add(char c, SimTime now);

    // Hands over the characters gathered and stops collecting.
    std::string finish();

    SimTime startedAt() const { return startedAt_; }
    std::optional<SimTime> stallDeadline() const;

private:
    bool active_ = false;
    std::string text_;
    std::optional<std::size_t> expected_;
    SimTime startedAt_{};
    SimTime lastByteAt_{};
};

} // namespace korvel::sim
