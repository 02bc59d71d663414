#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvel {

namespace {

namespace fs = std::filesystem;

// A temporary file is named after its target, this, and a random number.
constexpr std::string_view temporaryInfix = ".tmp-";

// The few file operations a save needs, in each system's own terms: a file
// created only if the name is free, its content written and on the disk, and
// the finished file put in the old one's place in one step.
#ifdef _WIN32

// Wide names throughout: the narrow ones go through the ANSI code page, which
// cannot spell every file name a user may choose.
using NativeFile = HANDLE;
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

#else

using NativeFile = std::FILE*;
const NativeFile noFile = nullptr;

NativeFile createNewFile(const fs::path& path) {
    return std::fopen(path.c_str(), "wbx");
}

bool nameWasTaken() {
    return errno == EEXIST;
}

bool writeToDisk(NativeFile file, std::string_view content) {
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    ok = std::fflush(file) == 0 && ok;
    return ::fsync(::fileno(file)) == 0 && ok;
}

bool closeFile(NativeFile file) {
    return std::fclose(file) == 0;
}

// The new file takes the old one's permissions: a file the user made private
// (mode 600) must not become readable by all through a save.
bool copyPermissions(const fs::path& old, NativeFile file) {
    struct stat status {};
    if (::stat(old.c_str(), &status) != 0) return errno == ENOENT;
    return ::fchmod(::fileno(file), status.st_mode & 07777) == 0;
}

bool moveOver(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

#endif

// A freshly created file that disappears again unless it is kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& beside) {
        std::random_device random;
        for (int attempt = 0; attempt < 16 && file_ == noFile; ++attempt) {
            path_ = beside;
            path_ += std::string(temporaryInfix) + std::to_string(random());
            file_ = createNewFile(path_); // never reuses someone else's file
            if (file_ == noFile && !nameWasTaken()) break;
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (file_ != noFile) closeFile(file_);
        if (!kept_ && !path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }

    bool isOpen() const { return file_ != noFile; }

    bool takePermissionsOf(const fs::path& old) { return copyPermissions(old, file_); }

    // Writes, flushes to the disk and closes: after this the content survives a
    // crash, so renaming it over the old file cannot leave an empty file.
    bool writeAndClose(std::string_view content) {
        bool ok = writeToDisk(file_, content);
        ok = closeFile(file_) && ok;
        file_ = noFile;
        return ok;
    }

    bool renameTo(const fs::path& target) {
        kept_ = moveOver(path_, target);
        return kept_;
    }

private:
    fs::path path_;
    NativeFile file_ = noFile;
    bool kept_ = false;
};

// A settings file kept under version control of the user's dotfiles is often a
// symbolic link: replace the file it points to rather than the link itself.
fs::path resolvedTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target;
}

} // namespace

bool replaceFileAtomically(const fs::path& path, std::string_view content) {
    const fs::path target = resolvedTarget(path);
    TemporaryFile temporary(target);
    return temporary.isOpen() && temporary.takePermissionsOf(target) &&
           temporary.writeAndClose(content) && temporary.renameTo(target);
}

void removeLeftoverTemporaryFiles(const fs::path& path) {
    const fs::path target = resolvedTarget(path);
    const fs::path::string_type prefix =
        target.filename().native() + fs::path(temporaryInfix).native();
    const fs::path::string_type digits = fs::path("0123456789").native();
    std::error_code error;
    for (fs::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path file = entry->path().filename();
        const auto& name = file.native();
        const bool numbered = name.size() > prefix.size() && name.starts_with(prefix) &&
                              name.find_first_not_of(digits, prefix.size()) == name.npos;
        std::error_code ignored;
        if (numbered && entry->is_regular_file(ignored)) fs::remove(entry->path(), ignored);
    }
}

} // namespace korvel
