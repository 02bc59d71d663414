#pragma once

#include "Console.h"

#include <mutex>
#include <string>
#include <vector>

namespace korvel::cli {

// Standard error shared by several boards. On a terminal each board keeps one
// line that is rewritten in place (port, stage, progress bar, then the
// result); elsewhere every text goes out as its own line behind its port.
class BoardLines {
public:
    BoardLines(std::vector<std::string> ports, bool terminal, OutputWriter& writer);

    bool isTerminal() const { return terminal_; }
    void text(std::size_t board, const std::string& text);
    void progress(std::size_t board, const std::string& bar); // terminal only

private:
    void drawRow(std::size_t board);
    void write(std::string text) { writer_.put(Output::Texts, std::move(text)); }

    std::vector<std::string> ports_;
    bool terminal_;
    std::vector<std::string> stages_;
    std::vector<std::string> bars_;
    std::size_t width_ = 80;
    OutputWriter& writer_;
    std::mutex mutex_;
};

// One board's view of the shared lines.
class BoardConsole : public Console {
public:
    BoardConsole(BoardLines& lines, std::size_t board) : lines_(lines), board_(board) {}

    bool isTerminal() const override { return lines_.isTerminal(); }
    void line(const std::string& text) override { lines_.text(board_, text); }
    // No questions are asked with several boards; a prompt is only shown.
    void prompt(const std::string& text) override { lines_.text(board_, text); }
    void redraw(const std::string& text) override { lines_.progress(board_, text); }
    void endRedrawnLine() override {}

private:
    BoardLines& lines_;
    std::size_t board_;
};

} // namespace korvel::cli
