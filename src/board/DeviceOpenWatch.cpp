#include "DeviceOpenWatch.h"

#include "SystemError.h"

#include <array>
#include <cstring>
#include <sys/inotify.h>

namespace korvel::board {

DeviceOpenWatch::DeviceOpenWatch(const std::filesystem::path& device)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fd_.valid()) targetio::throwSystemError("cannot watch the device");
    if (inotify_add_watch(fd_.get(), device.c_str(), IN_OPEN) < 0)
        targetio::throwSystemError("cannot watch " + device.string());
}

bool DeviceOpenWatch::takeOpened() {
    bool opened = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t count = ::read(fd_.get(), buffer.data(), buffer.size());
        if (count <= 0) return opened;
        for (ssize_t at = 0; at < count;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            if (event.mask & IN_OPEN) opened = true;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

} // namespace korvel::board
