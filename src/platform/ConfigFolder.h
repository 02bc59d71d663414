#pragma once

#include <QString>

namespace korvel {

// Where the program keeps its files: on Linux the user's configuration folder
// ($XDG_CONFIG_HOME or ~/.config) + "/Korvel_Bootloader"; on Windows
// %APPDATA%\Korvel_Bootloader.
QString configFolder();

} // namespace korvel
