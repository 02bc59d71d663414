#include "ConfigPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korvel {

QString configFolder() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath();
#else
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !xdg.isEmpty() && QFileInfo(xdg).isAbsolute()
                             ? xdg
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Korvel_Bootloader");
#endif
}

QString settingsFilePath() {
    return configFolder() + QStringLiteral("/KORVEL_BOOTLOADER.TXT");
}

QString portMapPath() {
    return configFolder() + QStringLiteral("/KORVEL_PORTS.TXT");
}

} // namespace korvel
