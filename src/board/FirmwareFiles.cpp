#include "FirmwareFiles.h"

namespace korvel::board {

std::filesystem::path defaultBootloader() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto bin = error ? std::filesystem::current_path() : program.parent_path();
    return bin.parent_path() / "share" / "korvel-bootloader" / "firmware" /
           "korvel-boot-standard-19200.hex";
}

} // namespace korvel::board
