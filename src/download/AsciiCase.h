#pragma once

#include <string>
#include <string_view>

namespace korvel {

// Names typed by users (reset lines, chips) are compared without regard to
// case; only ASCII letters change, whatever the locale.
inline std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace korvel
