#pragma once

#include "ConfigFolder.h"

#include <QString>

namespace korvel {

QString settingsFilePath(); // KORVEL_BOOTLOADER.TXT in configFolder()
QString portMapPath();      // KORVEL_PORTS.TXT in configFolder()

} // namespace korvel
