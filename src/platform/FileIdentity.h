#pragma once

#include "UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvel {

enum class PathKind { Regular, NullDevice, Fifo, Folder, Socket, Device, Other };

// Which file a name or a descriptor is, whatever the name it was reached by
// (device and inode; volume serial number and file index on Windows).
struct FileIdentity {
    PathKind kind = PathKind::Other;
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    bool sameFileAs(const FileIdentity& other) const {
        return volume == other.volume && file == other.file;
    }
};

// Both exist and are one file, by whatever names they were reached.
inline bool sameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    return a && b && a->sameFileAs(*b);
}

// What a file that is not a regular one is, as messages say it ("--trace X is
// a folder; it takes a regular file").
inline std::string_view describeKind(PathKind kind) {
    switch (kind) {
    case PathKind::Fifo:
        return "a FIFO";
    case PathKind::Folder:
        return "a folder";
    case PathKind::Socket:
        return "a socket";
    case PathKind::Device:
    case PathKind::NullDevice:
        return "a device";
    default:
        return "not a regular file";
    }
}

// Looked at without opening it: opening a device can act on it (a serial
// port raises its lines), and a FIFO would wait for a writer. None: it cannot
// be looked at (it does not exist).
std::optional<FileIdentity> identityOfPath(const std::string& path);
std::optional<FileIdentity> identityOf(int fd);

// The system's reason why a file could not be opened or looked at.
struct FileOpenError {
    std::string reason;
};

// Opens (or creates) `path` for appending, for this process only, without
// ever waiting on it.
std::variant<UniqueFd, FileOpenError> openForAppendingNow(const std::string& path);

// A descriptor the caller gave us ("/dev/stdout", "/dev/fd/3"; "CON" on
// Windows), as its number; none when `path` names none.
std::optional<int> givenDescriptor(const std::string& path);
// A writable duplicate of the caller's descriptor, for this process only.
std::variant<UniqueFd, FileOpenError> duplicateForWriting(int fd);

// What the trace takes by name besides regular files, as the message says it.
extern const char* const specialTraceNames;

} // namespace korvel
