#include "SettingsFile.h"

#include "AtomicFile.h"
#include "MessagePath.h"
#include "SettingsFormat.h"

#include <fstream>

namespace korvel {

namespace {

// Settings files are a few hundred bytes; anything far larger is not one, and
// reading it whole (a device, a huge file chosen by mistake) must not hang.
constexpr std::streamsize maxSettingsFileSize = 1 << 20;

SettingsLoad failedLoad(SettingsLoad::Result result, std::string message) {
    SettingsLoad load;
    load.result = result;
    load.message = std::move(message);
    return load;
}

} // namespace

SettingsLoad loadSettingsFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return failedLoad(SettingsLoad::Result::NotFound,
                          "File " + pathForMessage(path) +
                              " not found. The default settings will be loaded instead.");

    std::string text(static_cast<std::size_t>(maxSettingsFileSize) + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto length = file.gcount();
    const bool readFailed = file.bad() || length > maxSettingsFileSize;
    text.resize(static_cast<std::size_t>(length));

    SettingsLoad load;
    try {
        if (readFailed) throw SettingsFormatError("settings file cannot be read");
        load.values = parseSettings(text);
    } catch (const SettingsFormatError&) {
        return failedLoad(SettingsLoad::Result::Unreadable, "The default settings will be loaded.");
    }
    return load;
}

std::optional<std::string> saveSettingsFile(const std::filesystem::path& path,
                                            const SettingsValues& values) {
    const std::string message = "An error occured while saving file " + pathForMessage(path);
    try {
        if (!replaceFileAtomically(path, formatSettings(values))) return message;
    } catch (const SettingsFormatError&) {
        return message;
    }
    return std::nullopt;
}

} // namespace korvel
