# The Debian package: cpack -G DEB in a build folder, from what the install rules lay out.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvel Project")
set(CPACK_PACKAGE_CONTACT "Korvel Project <packages@korvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "load firmware into a microcontroller through its serial bootloader")
# One string per line of the control file's extended description (80 columns at most).
set(description_lines
    "A desktop window and a command-line loader that send firmware to the"
    "bootloader of a microcontroller over a serial port: an Intel HEX application"
    "file, an EEPROM file, or a control package naming both with a version the"
    "bootloader must confirm. Each line goes out on its own and the target's"
    "verdict is checked before the next. A simulated target on a pseudo-terminal"
    "lets both be tried without hardware.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${description_lines})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://korvel.example/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps; the icon theme's index, which lets the
# window and the menu find the icon, is the one thing it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS hicolor-icon-theme)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
