#pragma once

#include "SettingsValues.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel {

// A settings text that cannot be read, or choices that cannot be written.
class SettingsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the five items in file order: port position, speed position, then the
// application, EEPROM and control package file names. Items are separated by
// commas or line ends (CR, CR LF or LF); a text in double quotes may hold
// commas. Throws SettingsFormatError when the text ends before the fifth item
// or a position names no entry of its list. A sixth item "hex-check=off"
// turns the HEX check off; without it (as in every older file), or with any
// other sixth item, the check is on.
SettingsValues parseSettings(std::string_view text);

// The file's text: one item a line, each ended by CR LF, file names quoted.
// The sixth line is written only when the HEX check is off, so that a file
// with the check on holds exactly the five items it always held, and a reader
// of five items reads either file alike.
// Throws SettingsFormatError for a name that the format cannot hold (one with
// a double quote or a line break), rather than write a file that reads back
// different.
std::string formatSettings(const SettingsValues& values);

} // namespace korvel
