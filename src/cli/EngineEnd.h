#pragma once

// How the engine's download ended, until the engine reports it with its reason.
#include "Downloader.h"

#include <optional>
#include <string>

namespace korvel {

enum class EndReason {
    None,
    PortMissing,
    PortBusy,
    PortForbidden,
    PortError,
    NoBootloader,
    WrongBootloader,
    NotPackageBootloader,
    PackageMismatch,
    EepromUnsupported,
    LineRejected,
    TargetLost,
    NoEndMarker,
    FileError,
    DataFileUnreadable,
    BadPackageFile,
    NothingSelected,
};

struct DownloadResult {
    Outcome outcome = Outcome::Failed;
    EndReason reason = EndReason::None;
    std::optional<int> line;
    std::optional<std::string> bootloader;

    bool operator==(const DownloadResult&) const = default;
};

} // namespace korvel
