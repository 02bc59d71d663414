#include "Console.h"

#include <cerrno>
#include <unistd.h>

namespace korvel::cli {

void Console::write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // nowhere left to report to
        done += static_cast<std::size_t>(n);
    }
}

void Console::line(const std::string& text) {
    endRedrawnLine();
    write(text + "\n");
}

void Console::prompt(const std::string& text) {
    endRedrawnLine();
    write(text);
}

void Console::redraw(const std::string& text) {
    if (!terminal_) return;
    write("\r" + text + "\033[K");
    redrawing_ = true;
}

void Console::endRedrawnLine() {
    if (!redrawing_) return;
    redrawing_ = false;
    write("\n");
}

} // namespace korvel::cli
