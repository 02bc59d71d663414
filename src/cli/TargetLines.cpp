#include "TargetLines.h"

#include "TerminalSize.h"

namespace korvel::cli {

namespace {

// A text that names its port already (the reason a port could not be opened)
// is not named again.
std::string withoutPort(const std::string& text, const std::string& port) {
    const std::string prefix = port + ": ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

} // namespace

TargetLines::TargetLines(std::vector<std::string> ports, bool terminal, OutputWriter& writer)
    : ports_(std::move(ports)), terminal_(terminal), stages_(ports_.size()), bars_(ports_.size()),
      writer_(writer) {
    if (!terminal_) return;
    const TerminalSize size = terminalSize();
    width_ = size.columns;
    // The cursor goes below the last row: one row more than the targets.
    if (ports_.size() >= size.rows) return;
    live_ = true;
    // The rows the targets redraw, with the cursor below the last one.
    std::string rows;
    for (std::size_t target = 0; target < ports_.size(); ++target)
        rows += ports_[target].substr(0, width_ - 1) + "\n";
    write(rows);
}

void TargetLines::text(std::size_t target, const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (!live_) {
        printLine(target, text);
        return;
    }
    stages_[target] = withoutPort(text, ports_[target]);
    bars_[target].clear();
    drawRow(target);
}

void TargetLines::progress(std::size_t target, const std::string& bar) {
    const std::lock_guard lock(mutex_);
    if (!live_) return;
    bars_[target] = bar;
    drawRow(target);
}

void TargetLines::resize() {
    if (!terminal_) return;
    const std::lock_guard lock(mutex_);
    const TerminalSize size = terminalSize();
    width_ = size.columns;
    if (!live_ || ports_.size() < size.rows) return;
    // Lines from here on; what each row showed is said once more, so that a
    // result shown only in its row is not lost with it.
    live_ = false;
    for (std::size_t target = 0; target < ports_.size(); ++target)
        if (!stages_[target].empty()) printLine(target, stages_[target]);
}

void TargetLines::printLine(std::size_t target, const std::string& text) {
    write(ports_[target] + ": " + withoutPort(text, ports_[target]) + "\n");
}

void TargetLines::drawRow(std::size_t target) {
    // A row that wrapped would move every row below it: the stage gives way
    // to the progress bar, then the row is cut.
    std::string stage = stages_[target];
    const std::string bar = bars_[target].empty() ? "" : "  " + bars_[target];
    const std::size_t fixed = ports_[target].size() + 2 + bar.size();
    if (!bar.empty() && fixed + stage.size() >= width_)
        stage = fixed + 4 < width_ ? stage.substr(0, width_ - fixed - 4) + "..." : "";
    std::string row = ports_[target] + "  " + stage + bar;
    if (row.size() >= width_) row.resize(width_ - 1);
    const std::string up = std::to_string(ports_.size() - target);
    write("\033[" + up + "A\r" + row + "\033[K\033[" + up + "B\r");
}

} // namespace korvel::cli
