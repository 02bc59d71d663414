/*
 * Writes a target's texts to standard error through the output writer, and closes a redrawn line
 * with a newline before a whole line or a prompt follows it.
 */
#include "Console.h"

#include "WriteAll.h"

#include <unistd.h>

namespace korvel::cli {

void writeToStandardError(const std::string& text) {
    writeAll(STDERR_FILENO, text);
}

void StandardError::line(const std::string& text) {
    endRedrawnLine();
    write(text + "\n");
}

void StandardError::prompt(const std::string& text) {
    endRedrawnLine();
    write(text);
}

void StandardError::redraw(const std::string& text) {
    if (!terminal_) return;
    // The carriage return goes back to the line's start, and the erase sequence clears whatever a
    // longer earlier text left behind.
    write("\r" + text + "\033[K");
    redrawing_ = true;
}

void StandardError::endRedrawnLine() {
    if (!redrawing_) return;
    redrawing_ = false;
    write("\n");
}

} // namespace korvel::cli
