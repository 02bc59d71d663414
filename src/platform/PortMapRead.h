#pragma once

#include <QByteArray>
#include <QString>

namespace korvel {

// The port map file is a short text the user edits; anything far larger, or
// anything that is not a plain file (a FIFO, a link to /dev/zero), is not one.
inline constexpr qint64 portMapSizeLimit = 1024 * 1024;

// What reading the port map file gave.
struct PortMapFileRead {
    QByteArray bytes; // as stored, line ends and all; empty for a missing file
    QString notRead;  // why the file was not read ("it is not a regular file"); empty when it was
};

// Why the file was not read, in the same words on both systems.
namespace portMapNotRead {
inline QString notRegular() {
    return QStringLiteral("it is not a regular file");
}
inline QString tooLarge() {
    return QStringLiteral("it is larger than 1 MiB");
}
inline QString unreadable(const QString& reason) {
    return QStringLiteral("it could not be read (%1)").arg(reason);
}
} // namespace portMapNotRead

// Reads the file without ever blocking or reading without bound: only a
// regular file, and only when it holds at most portMapSizeLimit bytes.
// A missing file reads as empty and is no problem.
PortMapFileRead readPortMapFile(const QString& path);

} // namespace korvel
