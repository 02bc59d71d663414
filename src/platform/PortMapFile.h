#pragma once

#include <QString>
#include <map>

namespace korvel {

// The devices the port map file is to name, by entry number (1..8). An entry
// that is missing or empty is left to the default order.
using PortNames = std::map<int, QString>;

// `text` with its COMn lines changed to name `names`: each entry's first line
// takes the new device (or goes, for an entry left to the default), later
// lines for it go, and entries without a line get one at the end. Comments,
// blank lines and lines this program does not know stay as they were.
QString withPortNames(const QString& text, const PortNames& names);

// Rewrites the port map file so (creating it and its folder where needed).
// The file is replaced atomically, as the settings file is: a failed save
// leaves the old one whole. False when the file could not be read or written.
bool savePortNames(const QString& file, const PortNames& names);

} // namespace korvel
