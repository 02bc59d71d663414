#include "PortLock.h"

namespace korvel {

// Windows opens serial ports exclusively by itself.
PortLock::PortLock(const std::string&) : fd_(0) {}
PortLock::~PortLock() = default;
QString PortLock::reason() const {
    return {};
}

} // namespace korvel
