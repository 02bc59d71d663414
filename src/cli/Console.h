#pragma once

#include "OutputWriter.h"

#include <string>

namespace korvel::cli {

// Where one target's human texts go: whole lines, and where a terminal shows
// them, one line that is redrawn in place (the progress bar).
class Console {
public:
    virtual ~Console() = default;

    virtual bool isTerminal() const = 0;
    virtual void line(const std::string& text) = 0;
    virtual void prompt(const std::string& text) = 0; // stays on the line for the answer
    virtual void redraw(const std::string& text) = 0; // the in-place line; terminal only
    virtual void endRedrawnLine() = 0;                // keeps its last state on screen
};

// Standard error as the loader writes to it for a single target.
class StandardError : public Console {
public:
    StandardError(bool terminal, OutputWriter& writer) : terminal_(terminal), writer_(writer) {}

    bool isTerminal() const override { return terminal_; }
    void line(const std::string& text) override;
    void prompt(const std::string& text) override;
    void redraw(const std::string& text) override;
    void endRedrawnLine() override;

private:
    void write(std::string text) { writer_.put(Output::Texts, std::move(text)); }

    bool terminal_;
    OutputWriter& writer_;
    bool redrawing_ = false;
};

// Writes all of `text` to standard error at once, whatever it takes: only
// before the writer runs (no target waits yet).
void writeToStandardError(const std::string& text);

} // namespace korvel::cli
