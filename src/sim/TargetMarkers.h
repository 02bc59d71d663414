#pragma once

// The protocol's characters as the simulated target speaks them. It plays the
// bootloader's end of the line and keeps its own copy, apart from the host's
// (src/download/Markers.h), but with the bootloader's names
// (firmware/avr/korvel_markers.h): a name leads to every end of the line.
namespace korvel::sim::marker {

inline constexpr char readyAsk = '@'; // the ready request is readyAsk, readyAnd, jumpCommand
inline constexpr char readyAnd = '&';
inline constexpr char jumpCommand = '$';    // an application that hears it hands over
inline constexpr char standardActive = '^'; // a standard bootloader has started
inline constexpr char packageActive = '(';  // a control package bootloader has started
inline constexpr char standardReady = '!';  // ends a standard ready reply
inline constexpr char packageReady = ')';   // ends a control package ready reply
inline constexpr char version = 'V';        // starts a standard ready reply
inline constexpr char packageVersion = 'P'; // starts a control package ready reply
inline constexpr char eepromSelect = '*';   // the file's records go to EEPROM ...
inline constexpr char flashFollows = '!';   // ... and, right after it, a flash file follows
inline constexpr char recordStart = ':';
inline constexpr char lineAck = '~';        // the record was written
inline constexpr char flashWriteFail = '%'; // the record was not written (flash or EEPROM)
// Not a sound record (a bad checksum, or cut short): send it again.
inline constexpr char checksumFail = '-';
inline constexpr char successMarker = '@'; // before endMarker: the whole file went in
inline constexpr char endMarker = '#';     // the bootloader has finished the file

} // namespace korvel::sim::marker
