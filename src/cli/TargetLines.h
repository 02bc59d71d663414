#pragma once

#include "Console.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace korvel::cli {

// Standard error shared by several targets. On a terminal that has a row for
// each of them, each target keeps one line that is rewritten in place (port,
// stage, progress bar, then the result); elsewhere, and once the terminal is
// too small for them, every text goes out as its own line behind its port, so
// that no row is redrawn off screen and every result stays in view.
class TargetLines {
public:
    TargetLines(std::vector<std::string> ports, bool terminal, OutputWriter& writer);

    bool isLive() const { return live_; } // the rows are redrawn in place
    void text(std::size_t target, const std::string& text);
    void progress(std::size_t target, const std::string& bar); // live rows only
    // The terminal changed its size (SIGWINCH): rows no longer fit give way to lines.
    void resize();

private:
    void drawRow(std::size_t target);
    void printLine(std::size_t target, const std::string& text);
    void write(std::string text) { writer_.put(Output::Texts, std::move(text)); }

    std::vector<std::string> ports_;
    bool terminal_;
    std::atomic<bool> live_ = false;
    std::vector<std::string> stages_;
    std::vector<std::string> bars_;
    std::size_t width_ = 80;
    OutputWriter& writer_;
    std::mutex mutex_;
};

// One target's view of the shared lines.
class TargetConsole : public Console {
public:
    TargetConsole(TargetLines& lines, std::size_t target) : lines_(lines), target_(target) {}

    bool isTerminal() const override { return lines_.isLive(); }
    void line(const std::string& text) override { lines_.text(target_, text); }
    // No questions are asked with several targets; a prompt is only shown.
    void prompt(const std::string& text) override { lines_.text(target_, text); }
    void redraw(const std::string& text) override { lines_.progress(target_, text); }
    void endRedrawnLine() override {}

private:
    TargetLines& lines_;
    std::size_t target_;
};

} // namespace korvel::cli
