#pragma once

#include <filesystem>
#include <string_view>

// The few file operations a save needs, in each system's own terms
// (SaveStepsPosix.cpp, SaveStepsWin.cpp): a file created only if the name is
// free, its content written and on the disk, and the finished file put in the
// old one's place in one step.
namespace korvel::save_steps {

// FILE* on POSIX systems, HANDLE on Windows.
using NativeFile = void*;
extern const NativeFile noFile;

NativeFile createNewFile(const std::filesystem::path& path);
// Why the last createNewFile failed: the name is someone else's already.
bool nameWasTaken();
bool writeToDisk(NativeFile file, std::string_view content);
bool closeFile(NativeFile file);
// The new file takes the old one's permissions, where the system keeps them
// on the file.
bool copyPermissions(const std::filesystem::path& old, NativeFile file);
bool moveOver(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace korvel::save_steps
