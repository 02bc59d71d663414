#pragma once

#include <optional>
#include <string>

namespace korvel {

// How a download ended: what a front end needs beyond the messages already shown.
enum class Outcome {
    Succeeded,    // a "successfully downloaded" message
    VersionShown, // nothing to send: the bootloader's version was shown
    Refused,      // a selection check or the bootloader refused (message shown)
    Failed,       // a failure route ran, or a file's outcome was an error
    Stopped,      // the user answered No to a line's question
    Cancelled,    // Cancel ended it quietly
    Abandoned,    // the program is closing (DownloadAbandoned)
    Ignored,      // a download was already running
};

// Why a download that did not succeed ended, decided where it ended so that no
// front end has to guess it from the message texts.
enum class EndReason {
    None,                 // succeeded, version shown, cancelled, abandoned, ignored
    PortMissing,          // the port's device does not exist
    PortBusy,             // another program holds the port
    PortForbidden,        // no permission to open the port
    PortError,            // any other failure to configure, open or close the port
    NoResetLines,         // a reset was chosen, but the port has no DTR/RTS lines
    NoBootloader,         // no ready reply, or no announcement within the wait's limit
    WrongBootloader,      // the other kind of bootloader became active
    NotPackageBootloader, // the bootloader cannot take a control package
    PackageMismatch,      // the package version is not the bootloader's
    EepromUnsupported,    // the bootloader is too old to write EEPROM
    LineRejected,         // a line's question answered No
    TargetLost,           // the line failed during the handshake or transfer
    TargetRestarted,      // the bootloader announced itself where a verdict was due
    NoEndMarker,          // the bootloader said nothing at the end of a file
    FileError,            // the bootloader ended a file without its success marker
    FlashFileWithoutData, // the same, for a flash file with no data records
    DataFileUnreadable,   // a data file could not be opened or read
    BadPackageFile,       // the control package file could not be opened or read
    BadHexFile,           // an Intel HEX data file broke a rule: nothing was sent
    NothingSelected,      // a ticked box without a file name
};

struct DownloadResult {
    Outcome outcome = Outcome::Failed;
    EndReason reason = EndReason::None;
    std::optional<int> line;               // the line a LineRejected end refers to
    std::optional<std::string> bootloader; // version from the ready reply, as shown

    bool operator==(const DownloadResult&) const = default;
};

} // namespace korvel
