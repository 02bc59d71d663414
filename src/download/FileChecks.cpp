// Between the selection and the port: every data file the download will send
// is read once as Intel HEX, so that a damaged record stops the download before
// the target has lost a single page.
#include "Downloader.h"
#include "HexCheck.h"
#include "Texts.h"

#include <vector>

namespace korvel {

Downloader::StageEnd Downloader::checkDataFiles() {
    if (!settings_.checkHexFiles) return {};
    std::vector<FileField> files;
    if (state_.fileKind == FileKind::Eeprom) files.push_back(FileField::Eeprom);
    if (flashFollows_) files.push_back(FileField::Application);

    for (const FileField field : files) {
        const std::string name = view_.fieldText(field);
        HexFileCheck check;
        try {
            check = checkHexFile(name);
        } catch (const FileError&) {
            // The transfer stage opens the file again and reports it as it
            // always has: one place says which file could not be read.
            continue;
        }
        if (check.refused())
            return refuse(describeHexProblem(name, check.problems.front()) + texts::nothingSent,
                          EndReason::BadHexFile);
    }
    return {};
}

} // namespace korvel
