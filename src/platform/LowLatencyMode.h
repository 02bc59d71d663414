#pragma once

#include "PortHandle.h"

#include <optional>

namespace korvel {

// Asks the serial driver to pass received bytes on at once rather than in
// batches (Linux's ASYNC_LOW_LATENCY): batching adds up to milliseconds to
// every verdict, and the line waits for one after each record. Drivers that
// refuse, pseudo-terminals among them, keep working as they were. The previous
// flags come back when this ends, which must be before the device closes.
// Elsewhere there is nothing to ask: on Windows the delay is the USB adapter
// driver's latency timer, a setting of the adapter in the Device Manager.
class LowLatencyMode {
public:
    explicit LowLatencyMode(PortHandle port);
    ~LowLatencyMode();
    LowLatencyMode(const LowLatencyMode&) = delete;
    LowLatencyMode& operator=(const LowLatencyMode&) = delete;

    // Whether the driver took the request (and will get its old flags back).
    bool active() const { return previousFlags_.has_value(); }

private:
    PortHandle port_;
    std::optional<int> previousFlags_;
};

} // namespace korvel
