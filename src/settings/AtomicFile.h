#pragma once

#include <filesystem>
#include <string_view>

namespace korvel {

// Replaces `path` with `content` through a temporary file in the same folder
// and a rename, so readers see either the old file or the new one, never a
// part of either. Returns false when any step failed; the temporary file is
// removed then, and `path` is as it was.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view content);

// Removes the temporary files that saves of `path` left beside it when they
// were cut short (the program killed, the power lost). Errors are ignored:
// a leftover is only clutter.
void removeLeftoverTemporaryFiles(const std::filesystem::path& path);

} // namespace korvel
