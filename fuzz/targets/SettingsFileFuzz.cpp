// The settings file: the reader must take any text without failing in any way
// but its own error, and what the writer writes the reader must read back the
// same, from a string and through a real saved file.

#include "FuzzCheck.h"
#include "FuzzEntry.h"
#include "SettingsFile.h"
#include "SettingsFormat.h"
#include "TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::fuzz {
namespace {

bool storable(const std::string& name) {
    return name.find_first_of("\"\r\n") == std::string::npos;
}

bool storable(const SettingsValues& values) {
    return storable(values.applicationFile) && storable(values.eepromFile) &&
           storable(values.controlPackageFile);
}

bool validPositions(const SettingsValues& values) {
    return values.portPosition >= SettingsValues::noChoice &&
           values.portPosition < SettingsValues::portListSize &&
           values.speedPosition >= SettingsValues::noChoice &&
           values.speedPosition < SettingsValues::speedListSize;
}

std::optional<std::string> formatted(const SettingsValues& values) {
    try {
        return formatSettings(values);
    } catch (const SettingsFormatError&) {
        return std::nullopt;
    }
}

void checkWrittenReadsBack(const SettingsValues& values) {
    const auto text = formatted(values);
    FUZZ_CHECK(text.has_value() == storable(values));
    if (!text) return;
    FUZZ_CHECK(parseSettings(*text) == values);
}

// Any text at all: read, or refused with the reader's own error.
void checkReading(std::string_view text) {
    std::optional<SettingsValues> values;
    try {
        values = parseSettings(text);
    } catch (const SettingsFormatError&) {
        return;
    }
    FUZZ_CHECK(validPositions(*values));
    checkWrittenReadsBack(*values);
}

// Choices as the window may hold them: names of any bytes, any valid position.
SettingsValues choicesFrom(std::string_view bytes) {
    SettingsValues values;
    const auto position = [&](std::size_t at, int listSize, int otherwise) {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) % (listSize + 1) - 1
                                 : otherwise;
    };
    values.portPosition = position(0, SettingsValues::portListSize, 0);
    values.speedPosition = position(1, SettingsValues::speedListSize, 5);
    values.checkHexFiles = bytes.empty() || (static_cast<unsigned char>(bytes.back()) & 1) == 0;
    bytes.remove_prefix(std::min<std::size_t>(2, bytes.size()));
    std::string* names[] = {&values.applicationFile, &values.eepromFile,
                            &values.controlPackageFile};
    for (std::string* name : names) {
        const auto end = std::min(bytes.find('\0'), bytes.size());
        name->assign(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return values;
}

void checkSavedFileReadsBack(const testing::TempFolder& folder, const SettingsValues& values) {
    const auto path = folder.path() / "KORVEL_BOOTLOADER.TXT";
    const auto failure = saveSettingsFile(path, values);
    FUZZ_CHECK(failure.has_value() == !storable(values));
    // Saved or not, no temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        FUZZ_CHECK(entry.path() == path);
    if (failure) return;
    const SettingsLoad load = loadSettingsFile(path);
    FUZZ_CHECK(load.result == SettingsLoad::Result::Loaded);
    FUZZ_CHECK(load.values == values);
}

} // namespace
} // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel::fuzz;
    static const korvel::testing::TempFolder folder;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    checkReading(bytes);
    const auto choices = choicesFrom(bytes);
    FUZZ_CHECK(validPositions(choices));
    checkWrittenReadsBack(choices);
    // A save syncs the disk, which would slow the fuzzer a hundredfold if every
    // input took that path; one in eight keeps the file layer covered.
    if (size % 8 == 0) checkSavedFileReadsBack(folder, choices);
    return 0;
}
