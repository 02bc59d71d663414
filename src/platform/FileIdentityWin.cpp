#include "FileIdentity.h"
#include "SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace korvel {

namespace {

// "NUL", "COM3", "CON": the names Windows keeps for its devices, in any folder;
// the full path of one is \\.\NAME.
std::optional<std::string> deviceName(const std::string& path) {
    char full[MAX_PATH];
    const DWORD size = ::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (size == 0 || size >= MAX_PATH) return std::nullopt;
    const std::string name(full, size);
    if (!name.starts_with("\\\\.\\")) return std::nullopt;
    return name.substr(4);
}

// Only files on a disk have a volume and an index; anything else gets one that
// is no other's, the handle's own.
FileIdentity unlikeAnyOther(PathKind kind, HANDLE handle) {
    return {kind, ~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(handle)};
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE) return unlikeAnyOther(PathKind::Fifo, handle);
    if (type == FILE_TYPE_CHAR) {
        // A console or a serial port; the other character device that is
        // ever opened here is NUL (no other device name is opened at all).
        DWORD mode = 0;
        DCB port{};
        port.DCBlength = sizeof port;
        const bool device = ::GetConsoleMode(handle, &mode) || ::GetCommState(handle, &port);
        return unlikeAnyOther(device ? PathKind::Device : PathKind::NullDevice, handle);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (type != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    const PathKind kind =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::Regular;
    return FileIdentity{kind, info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

} // namespace

const char* const specialTraceNames = "NUL";

std::optional<FileIdentity> identityOfPath(const std::string& path) {
    if (const auto device = deviceName(path))
        return unlikeAnyOther(_stricmp(device->c_str(), "NUL") == 0 ? PathKind::NullDevice
                                                                    : PathKind::Device,
                              nullptr);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return unlikeAnyOther(PathKind::Folder, nullptr);
    // No access asked for: only the file's identity is read.
    const HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto identity = identityOfHandle(handle);
    ::CloseHandle(handle);
    return identity;
}

std::optional<FileIdentity> identityOf(int fd) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return identityOfHandle(handle);
}

std::variant<UniqueFd, FileOpenError> openForAppendingNow(const std::string& path) {
    // A device is never opened: opening a COM port acts on it. NUL is opened
    // as it is, and says what it is.
    if (const auto device = deviceName(path); device && _stricmp(device->c_str(), "NUL") != 0)
        return FileOpenError{"it is a device"};
    const HANDLE handle = ::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileOpenError{systemErrorText(::GetLastError())};
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return FileOpenError{std::strerror(errno)};
    }
    return UniqueFd(fd);
}

std::optional<int> givenDescriptor(const std::string&) {
    return std::nullopt;
}

std::variant<UniqueFd, FileOpenError> duplicateForWriting(int given) {
    UniqueFd fd(::_dup(given));
    if (!fd.valid()) return FileOpenError{std::strerror(errno)};
    return fd;
}

} // namespace korvel
