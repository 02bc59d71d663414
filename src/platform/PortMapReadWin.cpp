#include "PortMapRead.h"

#include <QFile>
#include <QFileInfo>

namespace korvel {

namespace {

const QString notRegular = QStringLiteral("it is not a regular file");
const QString tooLarge = QStringLiteral("it is larger than 1 MiB");

QString unreadable(const QString& reason) {
    return QStringLiteral("it could not be read (%1)").arg(reason);
}

} // namespace

// Device names (COM3, NUL) are no files to QFileInfo: never opened.
PortMapFileRead readPortMapFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    if (!info.isFile()) return {{}, notRegular};
    if (info.size() > portMapSizeLimit) return {{}, tooLarge};
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {{}, unreadable(in.errorString())};
    // In case it was swapped for something else in between.
    if (in.isSequential()) return {{}, notRegular};
    QByteArray bytes = in.read(portMapSizeLimit + 1);
    if (bytes.size() > portMapSizeLimit) return {{}, tooLarge};
    return {std::move(bytes), {}};
}

} // namespace korvel
