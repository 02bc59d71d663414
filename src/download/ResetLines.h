#pragma once

#include "AsciiCase.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The modem lines that reset the target, where a board wires one (or both)
// of them to the target's reset through a capacitor.
enum class ResetLines { None, Dtr, Rts, Both };

// How wait mode resets the target before it waits for the active character:
// the lines asserted for `length` (on a USB-serial adapter's pin: low).
struct ResetPulse {
    ResetLines lines = ResetLines::None;
    std::chrono::nanoseconds length = std::chrono::milliseconds(50);
};

// Each choice's word in the port map and on the command line, and its name
// in status texts.
struct ResetLinesWords {
    ResetLines lines;
    std::string_view name; // "dtr"
    std::string_view text; // "DTR and RTS"
};
// In the order of ResetLines.
inline constexpr ResetLinesWords resetLinesWords[] = {{ResetLines::None, "none", "none"},
                                                      {ResetLines::Dtr, "dtr", "DTR"},
                                                      {ResetLines::Rts, "rts", "RTS"},
                                                      {ResetLines::Both, "both", "DTR and RTS"}};

// "none", "dtr", "rts", "both" in any case; nothing for any other word.
inline std::optional<ResetLines> resetLinesNamed(std::string_view name) {
    const std::string lower = asciiLower(name);
    for (const auto& words : resetLinesWords)
        if (lower == words.name) return words.lines;
    return std::nullopt;
}

inline const ResetLinesWords& wordsFor(ResetLines lines) {
    return resetLinesWords[static_cast<int>(lines)];
}

// The word resetLinesNamed() reads back ("dtr").
inline std::string_view resetLinesName(ResetLines lines) {
    return wordsFor(lines).name;
}

// The lines as users read them ("DTR and RTS").
inline std::string_view resetLinesText(ResetLines lines) {
    return wordsFor(lines).text;
}

} // namespace korvel
