#pragma once
// The small Intel HEX files and control packages a fuzzed download sends, each
// written once per process into a private folder and reused by later runs.

#include "TargetScript.h"
#include "TempFolder.h"

#include <set>
#include <string>
#include <vector>

namespace korvel::fuzz {

enum class DataFile { Flash, Eeprom };

// The lines of a data file: `dataRecords` records of 16 bytes, then the
// end-of-file record. Flash and EEPROM files hold different bytes, so that no
// line of one is also a line of the other (but the end-of-file record).
std::vector<std::string> hexRecords(DataFile file, int dataRecords);

class DownloadFiles {
public:
    explicit DownloadFiles(const testing::TempFolder& folder) : folder_(folder) {}

    std::string dataFile(DataFile file, int dataRecords);
    // A control package in the same folder naming the data files that `setup` ticks.
    std::string controlPackage(const RunSetup& setup);
    // The version every control package carries, as a package bootloader replies it.
    static constexpr const char* packageVersion = "1.5";

private:
    std::string writeOnce(const std::string& name, const std::string& text);

    const testing::TempFolder& folder_;
    std::set<std::string> written_;
};

} // namespace korvel::fuzz
