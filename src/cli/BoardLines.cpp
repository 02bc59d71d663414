#include "BoardLines.h"

#include "TerminalWidth.h"

namespace korvel::cli {

namespace {

// A text that names its port already (the reason a port could not be opened)
// is not named again.
std::string withoutPort(const std::string& text, const std::string& port) {
    const std::string prefix = port + ": ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

} // namespace

BoardLines::BoardLines(std::vector<std::string> ports, bool terminal)
    : ports_(std::move(ports)), terminal_(terminal), stages_(ports_.size()), bars_(ports_.size()) {
    if (!terminal_) return;
    width_ = terminalWidth();
    // The rows the boards redraw, with the cursor below the last one.
    std::string rows;
    for (std::size_t board = 0; board < ports_.size(); ++board)
        rows += ports_[board].substr(0, width_ - 1) + "\n";
    writeToStandardError(rows);
}

void BoardLines::text(std::size_t board, const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (!terminal_) {
        writeToStandardError(ports_[board] + ": " + withoutPort(text, ports_[board]) + "\n");
        return;
    }
    stages_[board] = withoutPort(text, ports_[board]);
    bars_[board].clear();
    drawRow(board);
}

void BoardLines::progress(std::size_t board, const std::string& bar) {
    if (!terminal_) return;
    const std::lock_guard lock(mutex_);
    bars_[board] = bar;
    drawRow(board);
}

void BoardLines::drawRow(std::size_t board) {
    // A row that wrapped would move every row below it: the stage gives way
    // to the progress bar, then the row is cut.
    std::string stage = stages_[board];
    const std::string bar = bars_[board].empty() ? "" : "  " + bars_[board];
    const std::size_t fixed = ports_[board].size() + 2 + bar.size();
    if (!bar.empty() && fixed + stage.size() >= width_)
        stage = fixed + 4 < width_ ? stage.substr(0, width_ - fixed - 4) + "..." : "";
    std::string row = ports_[board] + "  " + stage + bar;
    if (row.size() >= width_) row.resize(width_ - 1);
    const std::string up = std::to_string(ports_.size() - board);
    writeToStandardError("\033[" + up + "A\r" + row + "\033[K\033[" + up + "B\r");
}

} // namespace korvel::cli
