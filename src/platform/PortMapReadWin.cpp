#include "PortMapRead.h"

#include <QFile>
#include <QFileInfo>

namespace korvel {

using portMapNotRead::notRegular;
using portMapNotRead::tooLarge;
using portMapNotRead::unreadable;

// Device names (COM3, NUL) are no files to QFileInfo: never opened.
PortMapFileRead readPortMapFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    if (!info.isFile()) return {{}, notRegular()};
    if (info.size() > portMapSizeLimit) return {{}, tooLarge()};
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {{}, unreadable(in.errorString())};
    // In case it was swapped for something else in between.
    if (in.isSequential()) return {{}, notRegular()};
    QByteArray bytes = in.read(portMapSizeLimit + 1);
    if (bytes.size() > portMapSizeLimit) return {{}, tooLarge()};
    return {std::move(bytes), {}};
}

} // namespace korvel
