#pragma once

#include "UniqueFd.h"

#include <string>
#include <termios.h>

namespace korvel::targetio {

// A pseudo-terminal pair. The target talks through the master; the slave is the
// device the host opens. Keeping our own slave descriptor open lets the host
// close and reopen the device without the pair falling apart.
class PseudoTerminal {
public:
    PseudoTerminal(); // throws std::system_error

    int master() const { return master_.get(); }
    const std::string& devicePath() const { return devicePath_; }

    // Raw 8-bit line without echo or line editing; remembered so that a host
    // setting up the port can be noticed.
    void makeRaw();
    bool hostChangedSettings() const;

    // Lets go of our own hold on the device: from then on the master reports a
    // hang-up as soon as the host has closed it too.
    void releaseDevice() { slave_.reset(); }

    // Makes the device disappear for the host.
    void close();

private:
    UniqueFd master_;
    UniqueFd slave_;
    std::string devicePath_;
    termios ours_{};
};

} // namespace korvel::targetio
