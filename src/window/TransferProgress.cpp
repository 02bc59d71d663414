#include "TransferProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace korvel {

namespace {

// Before then the rate says more about the handshake's last moments than
// about the line.
constexpr auto settleTime = std::chrono::seconds(2);

std::string duration(long long seconds) {
    const auto n = [](long long value) { return std::to_string(value); };
    if (seconds < 60) return n(seconds) + " s";
    if (seconds < 3600) return n(seconds / 60) + " min " + n(seconds % 60) + " s";
    return n(seconds / 3600) + " h " + n(seconds % 3600 / 60) + " min";
}

std::string rate(double linesPerSecond) {
    char text[32];
    // A slow line sends a few lines a second: one decimal keeps it from reading 0.
    std::snprintf(text, sizeof text, linesPerSecond < 10 ? "%.1f" : "%.0f", linesPerSecond);
    return text;
}

} // namespace

std::string rateAndTimeLeft(double linesPerSecond, int linesLeft) {
    if (linesPerSecond <= 0) return {};
    const auto seconds = static_cast<long long>(std::ceil(linesLeft / linesPerSecond));
    return rate(linesPerSecond) + " lines/s, " + duration(seconds) + " left";
}

TransferProgress::TransferProgress(QProgressBar& bar, QLabel& timeLeft, const DownloadState& state,
                                   Clock& clock)
    : bar_(bar), timeLeft_(timeLeft), state_(state), clock_(clock) {}

// Lines counted from one less (the count label's rule): a file of N lines
// starts with lineTotal N-1 and every line sent lowers linesRemaining by one.
int TransferProgress::linesSent() const {
    return state_.lineTotal - state_.linesRemaining;
}

void TransferProgress::start() {
    started_ = clock_.read().steady;
    bar_.setRange(0, state_.lineTotal + 1);
    bar_.setValue(0);
    timeLeft_.clear();
}

void TransferProgress::refresh() {
    bar_.setValue(std::clamp(linesSent(), 0, bar_.maximum()));
    const Nanoseconds elapsed = clock_.read().steady - started_;
    if (elapsed < settleTime) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    timeLeft_.setText(QString::fromStdString(
        rateAndTimeLeft(linesSent() / seconds, bar_.maximum() - bar_.value())));
}

// Empty lines are counted but never sent: the bar fills all the same.
void TransferProgress::finish() {
    bar_.setValue(bar_.maximum());
    timeLeft_.clear();
}

void TransferProgress::show() {
    bar_.show();
    timeLeft_.show();
}

} // namespace korvel
