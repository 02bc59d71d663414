// Between the selection and the port: every data file the download will send
// is read once as Intel HEX, so that a damaged record stops the download before
// the target has lost a single page.
#include "Downloader.h"
#include "HexCheck.h"
#include "Texts.h"

namespace korvel {

Downloader::StageEnd Downloader::checkDataFiles() {
    if (state_.fileKind == FileKind::Eeprom)
        if (auto end = checkDataFile(FileField::Eeprom)) return end;
    if (flashFollows_)
        if (auto end = checkDataFile(FileField::Application)) return end;
    return {};
}

// An EEPROM file with a flash file after it is read even with the check off:
// the bootloader takes records for EEPROM until the file's end-of-file record,
// and without one the flash file would land there.
Downloader::StageEnd Downloader::checkDataFile(FileField field) {
    const bool endNeeded = field == FileField::Eeprom && flashFollows_;
    if (!settings_.checkHexFiles && !endNeeded) return {};
    const std::string name = view_.fieldText(field);
    HexFileCheck check;
    try {
        check = checkHexFile(name, field == FileField::Eeprom ? HexMemory::Eeprom
                                                              : HexMemory::Flash);
    } catch (const FileError&) {
        // The transfer stage opens the file again and reports it as it always
        // has: one place says which file could not be read.
        return {};
    }
    if (check.lineTooLong)
        return refuse(describeHexProblem(name, check.refusal()) + texts::nothingSent,
                      EndReason::DataFileUnreadable);
    if (settings_.checkHexFiles && check.refused())
        return refuse(describeHexProblem(name, check.refusal()) + texts::nothingSent,
                      EndReason::BadHexFile);
    if (endNeeded && !check.hasEndRecord)
        return refuse(describeHexProblem(name, {0, texts::eepromWithoutEnd}) + texts::nothingSent,
                      EndReason::BadHexFile);
    return {};
}

} // namespace korvel
