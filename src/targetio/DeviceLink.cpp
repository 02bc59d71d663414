#include "DeviceLink.h"

#include <system_error>
#include <unistd.h>

namespace korvel::targetio {

namespace fs = std::filesystem;

DeviceLink::DeviceLink(fs::path link, fs::path device)
    : link_(std::move(link)), device_(std::move(device)) {
    const auto status = fs::symlink_status(link_);
    if (fs::exists(status) && !fs::is_symlink(status))
        throw fs::filesystem_error("will not replace what is not a symbolic link", link_,
                                   std::make_error_code(std::errc::file_exists));
    // A link left behind by an earlier run is swapped in one step.
    const fs::path temporary = link_.string() + ".new-" + std::to_string(::getpid());
    fs::remove(temporary);
    fs::create_symlink(device_, temporary);
    std::error_code error;
    fs::rename(temporary, link_, error);
    if (error) {
        fs::remove(temporary);
        throw fs::filesystem_error("cannot create the link", link_, error);
    }
}

DeviceLink::~DeviceLink() {
    std::error_code error;
    // Another simulator may have taken the name over since.
    if (fs::read_symlink(link_, error) == device_ && !error) fs::remove(link_, error);
}

} // namespace korvel::targetio
