#include "MessagePath.h"

#include <algorithm>

namespace korvel {

namespace {

// The system's 8-bit text of a path. On Windows a name that the 8-bit code
// page cannot hold makes that conversion throw; the message then shows UTF-8
// rather than nothing.
std::string eightBitText(const std::filesystem::path& path) {
    try {
        return path.string();
    } catch (const std::exception&) {
        const std::u8string text = path.u8string();
        return {text.begin(), text.end()};
    }
}

} // namespace

std::string withSeparator(std::string text, char separator) {
    std::replace(text.begin(), text.end(), '/', separator);
    return text;
}

std::string pathForMessage(const std::filesystem::path& path) {
    constexpr auto separator = static_cast<char>(std::filesystem::path::preferred_separator);
    return withSeparator(eightBitText(path), separator);
}

} // namespace korvel
