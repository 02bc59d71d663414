#include "Interrupts.h"

#include <cerrno>
#include <unistd.h>

namespace korvel::cli {

Interrupts::Interrupts(const SignalChannel& channel, std::function<void(int)> onSignal)
    : readFd_(channel.readFd()),
      notifier_(std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read)),
      onSignal_(std::move(onSignal)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { countPending(); });
}

void Interrupts::countPending() {
    char bytes[16];
    for (;;) {
        const auto n = ::read(readFd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == SIGINT)
                ++presses_;
            else if (exitSignal_ == 0 && (bytes[i] == SIGTERM || bytes[i] == SIGHUP))
                exitSignal_ = bytes[i];
            if (onSignal_) onSignal_(bytes[i]);
        }
    }
}

} // namespace korvel::cli
