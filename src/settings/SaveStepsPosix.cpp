#include "SaveSteps.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel::save_steps {

namespace fs = std::filesystem;

namespace {

std::FILE* stream(NativeFile file) {
    return static_cast<std::FILE*>(file);
}

} // namespace

const NativeFile noFile = nullptr;

NativeFile createNewFile(const fs::path& path) {
    return std::fopen(path.c_str(), "wbx");
}

bool nameWasTaken() {
    return errno == EEXIST;
}

bool writeToDisk(NativeFile file, std::string_view content) {
    bool ok = std::fwrite(content.data(), 1, content.size(), stream(file)) == content.size();
    ok = std::fflush(stream(file)) == 0 && ok;
    return ::fsync(::fileno(stream(file))) == 0 && ok;
}

bool closeFile(NativeFile file) {
    return std::fclose(stream(file)) == 0;
}

// A file the user made private (mode 600) must not become readable by all
// through a save.
bool copyPermissions(const fs::path& old, NativeFile file) {
    struct stat status {};
    if (::stat(old.c_str(), &status) != 0) return errno == ENOENT;
    return ::fchmod(::fileno(stream(file)), status.st_mode & 07777) == 0;
}

bool moveOver(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

} // namespace korvel::save_steps
