#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The leading number of a text, as the bootloader's reply is read: blanks, tabs
// and line feeds are skipped wherever they stand; a sign, digits, one point and
// an exponent (E or D) are taken up to the first other character; "&H" and "&O"
// prefix hexadecimal and octal digits. No digits at the start give 0.
float leadingNumber(std::string_view text);

// A number written in the user's locale (plain decimal notation with the given
// separator), as the control package gives its version. Empty when the whole
// text is not such a number.
std::optional<float> parseLocaleNumber(std::string_view text, char decimalSeparator);

// Shortest decimal text of at most seven significant digits, with the given
// separator; whole numbers without separator.
std::string numberText(float value, char decimalSeparator);

// Version thresholds: the 32-bit floats nearest to the decimals.
inline constexpr float eepromVersionThreshold = 1.3f;
inline constexpr float acknowledgedVersionThreshold = 1.28f;

} // namespace korvel
