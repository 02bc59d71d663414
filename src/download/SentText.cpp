#include "SentText.h"

namespace korvel {

namespace {
constexpr char recordStart = ':';
constexpr char endOfFileMark = 0x1A; // Ctrl-Z
} // namespace

std::string_view sentText(std::string_view line, bool lastLine) {
    if (lastLine) {
        std::string_view beforeMark = line;
        while (!beforeMark.empty() && beforeMark.back() == endOfFileMark)
            beforeMark.remove_suffix(1);
        if (beforeMark.empty() || beforeMark.front() == recordStart) line = beforeMark;
    }
    if (line.empty() || line.front() != recordStart) return line;
    while (line.back() == ' ' || line.back() == '\t')
        line.remove_suffix(1);
    return line;
}

} // namespace korvel
