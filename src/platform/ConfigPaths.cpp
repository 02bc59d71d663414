#include "ConfigPaths.h"

namespace korvel {

QString settingsFilePath() {
    return configFolder() + QStringLiteral("/KORVEL_BOOTLOADER.TXT");
}

QString portMapPath() {
    return configFolder() + QStringLiteral("/KORVEL_PORTS.TXT");
}

} // namespace korvel
