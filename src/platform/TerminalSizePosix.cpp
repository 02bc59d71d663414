#include "TerminalSize.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace korvel {

TerminalSize terminalSize() {
    TerminalSize size;
    winsize shown{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &shown) != 0) return size;
    if (shown.ws_col > 0) size.columns = shown.ws_col;
    if (shown.ws_row > 0) size.rows = shown.ws_row;
    return size;
}

} // namespace korvel
