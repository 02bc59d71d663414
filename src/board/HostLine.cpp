#include "HostLine.h"

// termios2 carries any rate as a number, where termios has only the B
// constants: a host may set 250000 as well as 19200. Its header and
// <termios.h> cannot share a file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korvel::board {

std::optional<HostLine> readHostLine(int masterFd) {
    termios2 settings{};
    if (::ioctl(masterFd, TCGETS2, &settings) != 0) return std::nullopt;
    // A receive rate of 0 means "as the transmitter".
    const unsigned send = settings.c_ospeed ? settings.c_ospeed : settings.c_ispeed;
    const unsigned receive = settings.c_ispeed ? settings.c_ispeed : settings.c_ospeed;
    if (send == 0) return std::nullopt;
    return HostLine{send, receive, (settings.c_iflag & IGNPAR) != 0};
}

} // namespace korvel::board
