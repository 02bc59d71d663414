#pragma once

#include "SignalChannel.h"

#ifdef _WIN32
#include <mutex>
#include <string>
#endif

namespace korvel {

#ifdef _WIN32
// An event that is set while signals wait in the queue: Windows waits on
// events, and a console control handler runs in a thread of its own.
struct SignalChannel::Ends {
    void* event = nullptr; // HANDLE, manual reset
    mutable std::mutex mutex;
    mutable std::string waiting;
};
#else
// A non-blocking socket pair: writing to it is safe in a signal handler.
struct SignalChannel::Ends {
    int readFd = -1;
    int writeFd = -1;
};
#endif

} // namespace korvel
