#include "DownloadFiles.h"

#include <cstdio>

namespace korvel::fuzz {

namespace {

std::string fileName(DataFile file, int dataRecords) {
    return (file == DataFile::Flash ? "flash" : "eeprom") + std::to_string(dataRecords) +
           (file == DataFile::Flash ? ".hex" : ".eep");
}

} // namespace

std::vector<std::string> hexRecords(DataFile file, int dataRecords) {
    const int offset = file == DataFile::Flash ? 0 : 0x80;
    std::vector<std::string> records;
    char record[64];
    for (int r = 0; r < dataRecords; ++r) {
        const int address = r * 16;
        int sum = 0x10 + (address >> 8) + (address & 0xFF);
        int n = std::snprintf(record, sizeof record, ":10%04X00", address);
        for (int b = 0; b < 16; ++b) {
            const int value = ((offset + r * 7 + b) & 0x7F) | offset;
            sum += value;
            n += std::snprintf(record + n, sizeof record - n, "%02X", value);
        }
        std::snprintf(record + n, sizeof record - n, "%02X", (-sum) & 0xFF);
        records.emplace_back(record);
    }
    records.emplace_back(":00000001FF");
    return records;
}

std::string DownloadFiles::dataFile(DataFile file, int dataRecords) {
    std::string text;
    for (const auto& record : hexRecords(file, dataRecords))
        text += record + "\r\n";
    return writeOnce(fileName(file, dataRecords), text);
}

std::string DownloadFiles::controlPackage(const RunSetup& setup) {
    const std::string flash =
        setup.flashTicked() ? fileName(DataFile::Flash, setup.flashRecords) : "";
    const std::string eeprom =
        setup.eepromTicked() ? fileName(DataFile::Eeprom, setup.eepromRecords) : "";
    if (!flash.empty()) dataFile(DataFile::Flash, setup.flashRecords);
    if (!eeprom.empty()) dataFile(DataFile::Eeprom, setup.eepromRecords);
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
