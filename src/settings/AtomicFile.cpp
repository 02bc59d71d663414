#include "AtomicFile.h"

#include "SaveSteps.h"

#include <random>
#include <string>
#include <system_error>

namespace korvel {

namespace {

namespace fs = std::filesystem;

// A temporary file is named after its target, this, and a random number.
constexpr std::string_view temporaryInfix = ".tmp-";

using namespace save_steps;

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
