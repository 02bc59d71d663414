#pragma once

#include <chrono>
#include <string>

namespace korvel::cli {

// Where a file's transfer stands, as the progress bar shows it.
struct TransferProgress {
    int linesDone = 0;
    int lineCount = 0;
    std::chrono::steady_clock::duration elapsed{};
};

// "[#########...........]  120/300  40%  85 lines/s  0:02 left"
std::string progressBarText(const TransferProgress& progress, int barWidth = 30);

} // namespace korvel::cli
