#pragma once
// An independent statement of the text-line rules, to hold the engine's line
// reading against: a line ends at CR, CR LF or LF alone, and a final
// terminator is not followed by an empty line.

#include <string>
#include <string_view>
#include <vector>

namespace korvel::fuzz {

inline std::vector<std::string> referenceLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            current.push_back(c);
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(current);
        current.clear();
    }
    // Only the text after the last terminator can be empty here, and then it is no line.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

} // namespace korvel::fuzz
