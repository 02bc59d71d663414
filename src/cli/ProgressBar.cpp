#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>

namespace korvel::cli {

namespace {

std::string minutesAndSeconds(long long seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

} // namespace

std::string progressBarText(const TransferProgress& progress, int barWidth) {
    const int count = std::max(progress.lineCount, 0);
    const int done = std::clamp(progress.linesDone, 0, count);
    const double fraction = count > 0 ? static_cast<double>(done) / count : 1.0;
    const int filled = static_cast<int>(fraction * barWidth);

    std::string text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]  " +
                       std::to_string(done) + "/" + std::to_string(count) + "  " +
                       std::to_string(static_cast<int>(fraction * 100)) + "%";

    const double seconds = std::chrono::duration<double>(progress.elapsed).count();
    // The first moments give no meaningful rate.
    if (seconds >= 0.2 && done > 0) {
        const double rate = done / seconds;
        text += "  " + std::to_string(static_cast<long long>(rate + 0.5)) + " lines/s";
        const auto left = static_cast<long long>((count - done) / rate + 0.5);
        text += "  " + minutesAndSeconds(left) + " left";
    }
    return text;
}

} // namespace korvel::cli
