#include "FirmwareFiles.h"

namespace korvel::board {

namespace fs = std::filesystem;

std::string defaultBootloaderName(const ChipModel& model) {
    // The ATmega328P's images came first and keep their names.
    if (model.name == "atmega328p") return "korvel-boot-standard-19200.hex";
    return "korvel-" + std::string(model.name) + "-boot-standard-19200.hex";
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
