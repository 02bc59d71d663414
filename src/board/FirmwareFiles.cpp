#include "FirmwareFiles.h"

#include "FirmwareNameTable.h"

#include <algorithm>
#include <iterator>

namespace korvel::board {

namespace fs = std::filesystem;

std::string defaultBootloaderName(const ChipModel& model) {
    using firmware_table::standardBootloaders;
    const auto found =
        std::find_if(std::begin(standardBootloaders), std::end(standardBootloaders),
                     [&model](const auto& bootloader) { return bootloader.chip == model.name; });
    // Both tables are made from one list of chips.
    return std::string(found == std::end(standardBootloaders) ? std::string_view() : found->file);
}

fs::path defaultBootloader(const ChipModel& model) {
    const fs::path name = defaultBootloaderName(model);
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    const fs::path prefix = error ? fs::path(".") : program.parent_path().parent_path();
    const fs::path installed = prefix / "share" / "korvel-bootloader" / "firmware" / name;
    const fs::path built = prefix / "firmware" / name;
    return fs::exists(installed, error) || !fs::exists(built, error) ? installed : built;
}

} // namespace korvel::board
