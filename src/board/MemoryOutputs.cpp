#include "MemoryOutputs.h"

#include "FileOutput.h"

namespace korvel::board {

namespace {

using namespace std::chrono_literals;

// A download writes page after page with answers in between; a pause this long
// means it has paused or ended.
constexpr Cycles stillTime = cyclesIn(100ms);

} // namespace

MemoryOutputs::MemoryOutputs(std::optional<std::filesystem::path> flash,
                             std::optional<std::filesystem::path> eeprom,
                             std::function<void(const std::string&)> report)
    : flash_(std::move(flash)), eeprom_(std::move(eeprom)), report_(std::move(report)) {}

void MemoryOutputs::settle(const EmulatedChip& chip) {
    const auto changed = chip.lastMemoryWrite();
    if (!changed || changed == writtenAfter_ || chip.now() - *changed < stillTime) return;
    write(chip);
}

void MemoryOutputs::write(const EmulatedChip& chip) {
    writtenAfter_ = chip.lastMemoryWrite();
    if (flash_) writeFile(flash_, chip.flash());
    if (eeprom_) writeFile(eeprom_, chip.eeprom());
}

void MemoryOutputs::writeFile(const std::optional<std::filesystem::path>& path,
                              const std::vector<std::uint8_t>& bytes) {
    try {
        targetio::writeFileAtomically(*path, bytes);
    } catch (const std::exception& error) {
        report_(error.what());
        failed_ = true;
    }
}

} // namespace korvel::board
