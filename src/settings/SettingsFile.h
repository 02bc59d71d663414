#pragma once

#include "SettingsValues.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korvel {

// Title of the settings messages.
inline constexpr const char* programTitle = "Korvel_Bootloader";

struct SettingsLoad {
    enum class Result { Loaded, NotFound, Unreadable };

    Result result = Result::Loaded;
    SettingsValues values; // the file's choices when Loaded
    std::string message;   // what to tell the user otherwise
};

// Reads a settings file. A file that cannot be opened gives NotFound, one that
// cannot be read or holds no valid settings gives Unreadable; either way the
// caller falls back to the defaults after showing the message.
SettingsLoad loadSettingsFile(const std::filesystem::path& path);

// Replaces the settings file with the given choices. The new text goes to a
// temporary file beside it that is renamed over the old one, so a save that
// fails part-way leaves the previous file whole and no temporary file behind.
// Returns the message to show when the save failed.
std::optional<std::string> saveSettingsFile(const std::filesystem::path& path,
                                            const SettingsValues& values);

} // namespace korvel
