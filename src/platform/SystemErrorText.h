#pragma once

#include <string>

namespace korvel {

// Windows' own words for a GetLastError() code, without the final full stop.
std::string systemErrorText(unsigned long code);

} // namespace korvel
