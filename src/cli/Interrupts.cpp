#include "Interrupts.h"

#include "SignalNotifier.h"

namespace korvel::cli {

Interrupts::Interrupts(const SignalChannel& channel, std::function<void(int)> onSignal)
    : channel_(channel), notifier_(notifyOnSignals(channel, [this] { countPending(); })),
      onSignal_(std::move(onSignal)) {}

void Interrupts::countPending() {
    char bytes[16];
    for (;;) {
        const int n = channel_.receive(bytes, sizeof bytes);
        if (n <= 0) return;
        for (int i = 0; i < n; ++i) {
            if (bytes[i] == SIGINT)
                ++presses_;
            else if (exitSignal_ == 0 && (bytes[i] == SIGTERM || bytes[i] == SIGHUP))
                exitSignal_ = bytes[i];
            if (onSignal_) onSignal_(bytes[i]);
        }
    }
}

} // namespace korvel::cli
