#pragma once

#include <string>

namespace korvel::cli {

// Standard error as the loader writes to it: whole lines, and on a terminal one
// line that is redrawn in place (the progress bar).
class Console {
public:
    explicit Console(bool terminal) : terminal_(terminal) {}

    bool isTerminal() const { return terminal_; }

    void line(const std::string& text);
    void prompt(const std::string& text); // stays on the line for the answer
    void redraw(const std::string& text); // the in-place line; terminal only
    void endRedrawnLine();                // keeps its last state on screen

private:
    void write(const std::string& text);

    bool terminal_;
    bool redrawing_ = false;
};

} // namespace korvel::cli
