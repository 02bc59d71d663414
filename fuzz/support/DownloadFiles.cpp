/*
 * Writes the HEX data files and control packages a run needs into the shared folder, each only the
 * first time its name is asked for. Each name carries the file's kind and record count, so it
 * stands for one fixed content and later runs can reuse the file.
 */
#include "DownloadFiles.h"

#include "HexRecords.h"

namespace korvel::fuzz {

namespace {

// For example, Flash with 3 records is flash3.hex, and EEPROM with 0 records is eeprom0.eep.
std::string fileName(DataFile file, int dataRecords) {
    return (file == DataFile::Flash ? "flash" : "eeprom") + std::to_string(dataRecords) +
           (file == DataFile::Flash ? ".hex" : ".eep");
}

} // namespace

std::vector<std::string> hexRecords(DataFile file, int dataRecords) {
    // EEPROM bytes have their top bit set, flash bytes never.
    const int top = file == DataFile::Flash ? 0 : 0x80;
    korvel::testing::HexBytes data;
    for (int r = 0; r < dataRecords; ++r)
        for (int b = 0; b < 16; ++b)
            data.push_back(static_cast<std::uint8_t>(((top + r * 7 + b) & 0x7F) | top));
    return korvel::testing::hexFileRecords(data);
}

std::string DownloadFiles::dataFile(DataFile file, int dataRecords) {
    return writeOnce(fileName(file, dataRecords),
                     korvel::testing::hexLines(hexRecords(file, dataRecords)));
}

std::string DownloadFiles::controlPackage(const RunSetup& setup) {
    const std::string flash =
        setup.flashTicked() ? fileName(DataFile::Flash, setup.flashRecords) : "";
    const std::string eeprom =
        setup.eepromTicked() ? fileName(DataFile::Eeprom, setup.eepromRecords) : "";
    if (!flash.empty()) dataFile(DataFile::Flash, setup.flashRecords);
    if (!eeprom.empty()) dataFile(DataFile::Eeprom, setup.eepromRecords);
    // An unticked file leaves its line empty, and ticked files are named bare, so they are found
    // beside the package.
    const std::string text =
        std::string(packageVersion) + "\r\n" + flash + "\r\n" + eeprom + "\r\n";
    return writeOnce("package-" + flash + "-" + eeprom + ".hct", text);
}

std::string DownloadFiles::writeOnce(const std::string& name, const std::string& text) {
    const std::string path = (folder_.path() / name).string();
    if (written_.insert(name).second) folder_.write(name, text);
    return path;
}

} // namespace korvel::fuzz
