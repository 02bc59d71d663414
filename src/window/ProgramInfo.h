#pragma once

#include <QString>

namespace korvel::program {

inline const QString title = QStringLiteral("Korvel_Bootloader");
inline const QString appId = QStringLiteral(KORVEL_APP_ID);
inline constexpr int versionMajor = KORVEL_VERSION_MAJOR;
inline constexpr int versionMinor = KORVEL_VERSION_MINOR;
inline constexpr int versionRevision = KORVEL_VERSION_PATCH;

// The main window's caption once the program has started.
inline QString captionWithVersion() {
    return title + QStringLiteral(" - V %1.%2").arg(versionMajor).arg(versionMinor);
}

inline QString versionText() {
    return QStringLiteral("Version %1.%2.%3")
        .arg(versionMajor)
        .arg(versionMinor)
        .arg(versionRevision);
}

// The systems this build runs on.
#if defined(_WIN32)
inline const QString platforms = QStringLiteral("Windows 10, 11");
#elif defined(__APPLE__)
inline const QString platforms = QStringLiteral("macOS");
#else
inline const QString platforms = QStringLiteral("Linux");
#endif
inline const QString copyright = QStringLiteral("Copyright (C) Korvel Project");
inline const QString company = QStringLiteral("Korvel Project");
inline const QString webAddress = QStringLiteral("korvel.example");

} // namespace korvel::program
