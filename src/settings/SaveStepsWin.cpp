#include "SaveSteps.h"

#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace korvel::save_steps {

namespace fs = std::filesystem;

// Wide names throughout: the narrow ones go through the ANSI code page, which
// cannot spell every file name a user may choose.
const NativeFile noFile = INVALID_HANDLE_VALUE;

NativeFile createNewFile(const fs::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

bool nameWasTaken() {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool writeToDisk(NativeFile file, std::string_view content) {
    while (!content.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0)
            return false;
        content.remove_prefix(written);
    }
    return ::FlushFileBuffers(file) != 0;
}

bool closeFile(NativeFile file) {
    return ::CloseHandle(file) != 0;
}

bool copyPermissions(const fs::path&, NativeFile) {
    return true; // a new file inherits the folder's access rules
}

// Write-through: the rename itself is on the disk before this returns.
bool moveOver(const fs::path& from, const fs::path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace korvel::save_steps
