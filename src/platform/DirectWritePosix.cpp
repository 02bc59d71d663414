#include "DirectWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

bool writesWithoutBlocking(PortHandle fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

std::size_t writeWhatFits(PortHandle fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return written;
}

} // namespace korvel
