#include "ConfigFolder.h"

#include <QDir>
#include <QFileInfo>

namespace korvel {

// The user's roaming application data, where Windows programs keep their
// settings: an installed program's own folder is not the user's to write.
QString configFolder() {
    const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    const QString base = !appData.isEmpty() && QFileInfo(appData).isAbsolute()
                             ? appData
                             : QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return base + QStringLiteral("/Korvel_Bootloader");
}

} // namespace korvel
