#pragma once

#include <string>

namespace korvel {

// The choices the program remembers between runs: the five of every settings
// file, and whether data files are checked as Intel HEX before they are sent.
struct SettingsValues {
    static constexpr int portListSize = 8;   // "Com 1" .. "Com 8"
    static constexpr int speedListSize = 10; // "1200" .. "115200"
    static constexpr int noChoice = -1;      // a list with no entry chosen

    int portPosition = 0;  // "Com 1"
    int speedPosition = 5; // "19200"
    std::string applicationFile;
    std::string eepromFile;
    std::string controlPackageFile;
    bool checkHexFiles = true;

    bool operator==(const SettingsValues&) const = default;
};

} // namespace korvel
