#pragma once

#include <string>

namespace korvel {

// The protocol's marker texts. Three of them depend on which kind of bootloader
// the download expects; the rest never change. Markers are never stored in files.
struct MarkerSet {
    std::string readyRequest = "@&$";    // sent: is the bootloader ready?
    std::string readyReply = "?";        // received: ready (carries a version)
    std::string jumpCommand = "$";       // sent before readyRequest in jump mode
    std::string activeChar = "^";        // received: the expected bootloader is active
    std::string foreignActiveChar = "^"; // received: the other kind is active
    std::string lineAck = "~";           // received: line accepted
    std::string flashWriteFail = "%";    // received: writing the line failed
    std::string endMarker = "#";         // received: bootloader finished the file
    std::string successMarker = "@";     // received: whole file written correctly
    std::string checksumFail = "-";      // received: line checksum wrong
    std::string eepromSelect = "*";      // sent before the lines of an EEPROM file

    void useStandardMode() {
        readyReply = "!";
        activeChar = "^";
        foreignActiveChar = "(";
    }
    void useControlPackageMode() {
        readyReply = ")";
        activeChar = "(";
        foreignActiveChar = "^";
    }
};

} // namespace korvel
