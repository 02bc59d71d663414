#pragma once

#include <array>
#include <optional>
#include <string>

namespace korvel {

// The speed list, by position; every setting is no parity, 8 data bits, 1 stop bit.
inline constexpr std::array<int, 10> lineSpeeds = {1200,  2400,  4800,  9600,  14400,
                                                   19200, 38400, 56000, 57600, 115200};
inline constexpr int defaultSpeedPosition = 5; // 19200
// Rates beyond the list that serial adapters (and our fastest bootloader
// images) run at; korvel-load takes them, the window's list stays as it is.
inline constexpr std::array<int, 6> fasterLineSpeeds = {230400, 250000, 460800,
                                                        500000, 921600, 1000000};

// The line speed at a speed list position; none outside the list.
inline std::optional<int> lineSpeedAt(int position) {
    if (position < 0 || position >= static_cast<int>(lineSpeeds.size())) return std::nullopt;
    return lineSpeeds[position];
}

inline std::string lineSettingsText(int speed) {
    return std::to_string(speed) + ",n,8,1";
}

// The line settings text for a speed list position; none outside the list.
inline std::optional<std::string> lineSettingsFor(int position) {
    const auto speed = lineSpeedAt(position);
    if (!speed) return std::nullopt;
    return lineSettingsText(*speed);
}

} // namespace korvel
