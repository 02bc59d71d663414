#pragma once

#include "UniqueFd.h"

#include <filesystem>

namespace korvel::board {

// Tells when anyone opens the device, however soon they close it again or
// another open follows: the moment a USB-serial board's auto-reset circuit
// sees its line come up.
class DeviceOpenWatch {
public:
    explicit DeviceOpenWatch(const std::filesystem::path& device); // throws std::system_error

    int fd() const { return fd_.get(); }
    // Whether the device was opened since the last call.
    bool takeOpened();

private:
    UniqueFd fd_;
};

} // namespace korvel::board
