#include "RecordCollector.h"

#include "HexRecord.h"
#include "TargetMarkers.h"

namespace korvel::sim {

namespace {
constexpr std::size_t longestRecord = 11 + 2 * 255;
}

void RecordCollector::begin(SimTime now) {
    active_ = true;
    text_.clear();
    text_.push_back(marker::recordStart);
    expected_.reset();
    startedAt_ = now;
    lastByteAt_ = now;
}

bool RecordCollector::add(char c, SimTime now) {
    text_ += c;
    lastByteAt_ = now;
    if (!expected_ && text_.size() == 3) expected_ = hex::expectedRecordLength(text_);
    return text_.size() == expected_.value_or(longestRecord);
}

std::string RecordCollector::finish() {
    active_ = false;
    return std::move(text_);
}

std::optional<SimTime> RecordCollector::stallDeadline() const {
    if (!active_) return std::nullopt;
    return lastByteAt_ + stallTimeout;
}

} // namespace korvel::sim
