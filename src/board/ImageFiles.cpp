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

} // namespace

std::uint64_t longestImageFile(std::uint32_t memorySize) {
    // ":01AAAA00DDCC\r\n" is 15 characters for one byte.
    return 32 * std::uint64_t{memorySize} + 64 * 1024;
}

sim::MemoryImage readImageFile(const NamedFile& file, std::uint32_t memorySize) {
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
    sim::DecodedHex decoded = sim::decodeIntelHex(text);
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
    if (!identity) return output.path;
    // Through a symbolic link to the file it names, so that the link stays.
    std::error_code error;
    fs::path target = fs::canonical(output.path, error);
    return error ? output.path : target;
}

} // namespace korvel::board
