#pragma once

#include <filesystem>
#include <string>

namespace korvel {

// A path as the settings messages show it: with the system's own separator
// (a backslash on Windows, where Qt hands over paths with slashes), in the
// 8-bit text of the messages.
std::string pathForMessage(const std::filesystem::path& path);

// `text` with every slash turned into `separator`. Only for systems whose
// separator is not the slash: on Linux a backslash is part of a name.
std::string withSeparator(std::string text, char separator);

} // namespace korvel
