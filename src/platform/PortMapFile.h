#pragma once

#include "ResetLines.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace korvel {

// What the port map file is to say for one entry: its device, and the reset
// wait mode gives the target first.
struct PortEntry {
    QString device;
    ResetLines reset = ResetLines::None;
};

// The entries the port map file is to name, by entry number (1..8). An entry
// that is missing or has no device is left to the default order.
using PortNames = std::map<int, PortEntry>;

// `text` with its COMn lines changed to name `names`: a changed entry's first
// line takes the new device and reset (" reset=dtr", written only when set) (or goes, for an entry
// left to the default), later lines for it go, and entries without a line get one at the end, with
// the file's own line end. Everything else stays byte for byte, line ends included: comments, blank
// lines, lines this program does not know, and the lines of entries whose device and reset stay the
// same.
QByteArray withPortNames(const QByteArray& text, const PortNames& names);

// Rewrites the port map file so (creating it and its folder where needed).
// The file is replaced atomically, as the settings file is: a failed save
// leaves the old one whole. A file the port map would not read (see
// readPortMapFile) is left alone, since rewriting it would lose what it holds.
// Returns why the file was not saved ("it is not a regular file"), or nothing.
[[nodiscard]] std::optional<QString> savePortNames(const QString& file, const PortNames& names);

} // namespace korvel
