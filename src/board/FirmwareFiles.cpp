#include "FirmwareFiles.h"

namespace korvel::board {

namespace fs = std::filesystem;

fs::path defaultBootloader() {
    const fs::path name = "korvel-boot-standard-19200.hex";
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    const fs::path prefix = error ? fs::path(".") : program.parent_path().parent_path();
    const fs::path installed = prefix / "share" / "korvel-bootloader" / "firmware" / name;
    const fs::path built = prefix / "firmware" / name;
    return fs::exists(installed, error) || !fs::exists(built, error) ? installed : built;
}

} // namespace korvel::board
