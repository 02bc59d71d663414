#include "ImageFiles.h"

#include "FileIdentity.h"
#include "IntelHex.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvel::board {

namespace fs = std::filesystem;

namespace {

void refuseUnlessRegular(const NamedFile& file, const std::optional<FileIdentity>& identity) {
    if (identity && identity->kind != PathKind::Regular)
        throw ImageFileError(file.shown() + " is " + std::string(describeKind(identity->kind)) +
                             "; it takes a regular file");
}

[[noreturn]] void cannotRead(const NamedFile& file, int error) {
    throw ImageFileError("cannot read " + file.shown() + ": " + std::strerror(error));
}

std::string tooLong(const NamedFile& file, std::uint64_t longest, std::uint32_t memorySize) {
    return file.shown() + " is longer than " + std::to_string(longest) +
           " bytes, more than any Intel HEX image of a " + std::to_string(memorySize) +
           "-byte memory takes";
}

// Two files not there yet, named alike.
bool sameName(const fs::path& a, const fs::path& b) {
    std::error_code errorA;
    std::error_code errorB;
    const fs::path fullA = fs::weakly_canonical(a, errorA);
    const fs::path fullB = fs::weakly_canonical(b, errorB);
    return !errorA && !errorB && fullA == fullB;
}

// Where a chain of symbolic links ends, whether or not a file is there yet.
fs::path linkTarget(fs::path path) {
    // As many hops as the system follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// The file is made beside its final name and renamed over it: the folder must
// be there and take new files.
void refuseUnlessFolderWritable(const NamedFile& output, const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status))
        throw ImageFileError(output.shown() + ": the folder " + folder.string() + " is not there");
    if (!fs::is_directory(status))
        throw ImageFileError(output.shown() + ": " + folder.string() + " is no folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw ImageFileError(output.shown() + ": cannot write in " + folder.string() + ": " +
                             std::strerror(errno));
}

} // namespace

std::uint64_t longestImageFile(std::uint32_t memorySize) {
    // ":01AAAA00DDCC\r\n" is 15 characters for one byte.
    return 32 * std::uint64_t{memorySize} + 64 * 1024;
}

hex::MemoryImage readImageFile(const NamedFile& file, std::uint32_t memorySize) {
    const std::string name = file.path.string();
    // Looked at before it is opened: opening a device can act on it, and a
    // FIFO would wait for a writer.
    const auto identity = identityOfPath(name);
    if (!identity) cannotRead(file, errno);
    refuseUnlessRegular(file, identity);
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) cannotRead(file, errno);
    // In case it was swapped for something else in between.
    refuseUnlessRegular(file, identityOf(fd.get()));

    const std::uint64_t longest = longestImageFile(memorySize);
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) cannotRead(file, errno);
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > longest) throw ImageFileError(tooLong(file, longest, memorySize));
    }
    hex::DecodedHex decoded = hex::decodeIntelHex(text);
    if (decoded.error)
        throw ImageFileError(file.shown() + ", line " + std::to_string(decoded.error->line) + ": " +
                             decoded.error->message);
    return std::move(decoded.image);
}

fs::path checkedOutputPath(const NamedFile& output, std::span<const NamedFile> others) {
    const std::string name = output.path.string();
    // The file is replaced in one step (a new one renamed over it), which a
    // descriptor's name cannot take.
    if (givenDescriptor(name))
        throw ImageFileError(output.shown() + " names a descriptor; it takes a regular file");
    const auto identity = identityOfPath(name);
    refuseUnlessRegular(output, identity);
    for (const NamedFile& other : others) {
        const bool same = identity ? sameFile(identity, identityOfPath(other.path.string()))
                                   : sameName(output.path, other.path);
        if (same) throw ImageFileError(output.shown() + " is the same file as " + other.shown());
    }
    // Through a symbolic link to the file it names, so that the link stays,
    // also when that file is not there yet.
    const fs::path target = linkTarget(output.path);
    refuseUnlessFolderWritable(output, target);
    std::error_code error;
    const fs::path full = fs::weakly_canonical(target, error);
    return error ? target : full;
}

} // namespace korvel::board
