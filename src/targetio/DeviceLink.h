#pragma once

#include <filesystem>

namespace korvel::targetio {

// A symbolic link to the device under a stable name, removed again when the
// simulator ends. Only a symbolic link may be replaced: a real file at that
// path is left alone and reported.
class DeviceLink {
public:
    DeviceLink(std::filesystem::path link, std::filesystem::path device); // throws
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

private:
    std::filesystem::path link_;
    std::filesystem::path device_;
};

} // namespace korvel::targetio
