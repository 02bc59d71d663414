#include "DevicePath.h"

#include <QDir>

namespace korvel {

QString devicePath(const QString& name) {
#ifdef Q_OS_WIN
    return name;
#else
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return name;
    if (name.contains(QLatin1Char('/'))) return QDir::current().absoluteFilePath(name);
    return QStringLiteral("/dev/") + name;
#endif
}

} // namespace korvel
