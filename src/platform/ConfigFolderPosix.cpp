#include "ConfigFolder.h"

#include <QDir>
#include <QFileInfo>

namespace korvel {

QString configFolder() {
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !xdg.isEmpty() && QFileInfo(xdg).isAbsolute()
                             ? xdg
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Korvel_Bootloader");
}

} // namespace korvel
