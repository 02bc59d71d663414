/*
 * Polls standard input and the signal channel together and returns on whichever is ready first. A
 * waiting signal wins over input that is ready at the same time.
 */
#include "StandardInput.h"

#include "SignalChannelEnds.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace korvel {

InputEvent readStandardInput(const SignalChannel& channel, char& byte) {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {channel.ends().readFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return InputEvent::Closed;
        }
        // A hang-up on stdin also wakes poll. The read then returns 0, which gives Closed.
        if (fds[1].revents & POLLIN) return InputEvent::Signal;
        const auto n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? InputEvent::Byte : InputEvent::Closed;
    }
}

} // namespace korvel
