#include "TerminalWidth.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace korvel {

std::size_t terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace korvel
