#pragma once

#include <string>

namespace korvel {

// Each byte of the protocol, spelled once on the host's side. The bootloader
// (firmware/avr/korvel_markers.h) and korvel-sim (src/sim/TargetMarkers.h) use
// the same names, so that a name leads to both ends of the line.
namespace marker {
inline constexpr char readyAsk = '@'; // with readyAnd and jumpCommand: is the bootloader ready?
inline constexpr char readyAnd = '&';
inline constexpr char jumpCommand = '$';    // the application is to start its bootloader
inline constexpr char standardActive = '^'; // a standard bootloader has started
inline constexpr char packageActive = '(';  // a control package bootloader has started
inline constexpr char standardReady = '!';  // a standard bootloader is ready
inline constexpr char packageReady = ')';   // a control package bootloader is ready
inline constexpr char anyReady = '?';       // no mode chosen yet
inline constexpr char lineAck = '~';        // the line was written
inline constexpr char flashWriteFail = '%'; // the line was not written (flash or EEPROM)
inline constexpr char endMarker = '#';      // the bootloader has finished the file
inline constexpr char successMarker = '@';  // before endMarker: the whole file was written
// The line was not taken as sent (a bad checksum, or cut short): send it again.
inline constexpr char checksumFail = '-';
inline constexpr char eepromSelect = '*';   // the lines that follow are for the EEPROM
inline constexpr char flashFollows = '!';   // after eepromSelect: a flash file follows
inline constexpr char version = 'V';        // a standard ready reply's version follows
inline constexpr char packageVersion = 'P'; // a package ready reply's version follows
} // namespace marker

// The protocol's marker texts. Three of them depend on which kind of bootloader
// the download expects; the rest never change. Markers are never stored in files.
struct MarkerSet {
    // Sent: is the bootloader ready?
    std::string readyRequest{marker::readyAsk, marker::readyAnd, marker::jumpCommand};
    std::string readyReply{marker::anyReady};              // received: ready (carries a version)
    std::string jumpCommand{marker::jumpCommand};          // sent before readyRequest in jump mode
    std::string activeChar{marker::standardActive};        // received: the expected kind is active
    std::string foreignActiveChar{marker::standardActive}; // received: the other kind is active
    std::string lineAck{marker::lineAck};                  // received: line accepted
    std::string flashWriteFail{marker::flashWriteFail};    // received: writing the line failed
    std::string endMarker{marker::endMarker};              // received: bootloader finished the file
    std::string successMarker{marker::successMarker};      // received: whole file written correctly
    std::string checksumFail{marker::checksumFail};        // received: line not taken, send again
    std::string eepromSelect{marker::eepromSelect};        // sent before an EEPROM file's lines

    void useStandardMode() {
        readyReply = std::string{marker::standardReady};
        activeChar = std::string{marker::standardActive};
        foreignActiveChar = std::string{marker::packageActive};
    }
    void useControlPackageMode() {
        readyReply = std::string{marker::packageReady};
        activeChar = std::string{marker::packageActive};
        foreignActiveChar = std::string{marker::standardActive};
    }
};

} // namespace korvel
