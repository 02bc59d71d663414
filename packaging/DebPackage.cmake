# The Debian packages: cpack -G DEB in a build folder makes one package of each
# install component (packaging/CMakeLists.txt names them), all from the one
# source package korvel-bootloader.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvel Project")
set(CPACK_PACKAGE_CONTACT "Korvel Project <packages@korvel.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://korvel.example/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${korvel_components})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${package_name})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps, never from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# korvel_deb_package(COMPONENT SUMMARY DESCRIPTION_LINE...): the package's
# synopsis and its extended description, one string per line of the control
# file (80 columns at most; "." between paragraphs). No package-wide summary is
# set: CPack would put it before every package's own.
function(korvel_deb_package component summary)
    string(TOUPPER ${component} upper)
    string(JOIN "\n" description ${ARGN})
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${korvel_package_${component}} PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
endfunction()

set(common_lines
    "The loader sends firmware to the bootloader of a microcontroller over a"
    "serial port: an Intel HEX application file, an EEPROM file, or a control"
    "package naming both with a version the bootloader must confirm. Each line"
    "goes out on its own and the target's verdict is checked before the next."
    ".")
korvel_deb_package(load "load firmware through a serial bootloader from the command line"
    ${common_lines}
    "This package holds korvel-load, the command-line loader for scripts and"
    "production lines: several boards at once, a JSON report and a trace of"
    "every byte. It needs no graphical desktop.")
korvel_deb_package(window "load firmware through a serial bootloader from a window"
    ${common_lines}
    "This package holds korvel-bootloader, the desktop window, with its menu"
    "entry, icon and AppStream metadata.")
korvel_deb_package(sim "simulated target for the Korvel serial bootloader"
    "korvel-sim plays the bootloader's side of the protocol on a"
    "pseudo-terminal, for trying korvel-load and korvel-bootloader without"
    "hardware: it checks every Intel HEX record, writes flash and EEPROM images"
    "and injects faults on chosen records (bad checksum, failed write, silence,"
    "unplugging).")
korvel_deb_package(board "emulated AVR board running the Korvel bootloader"
    "korvel-board emulates an AVR chip at 16 MHz with simavr (ATmega328P,"
    "ATmega168, ATmega644P, ATmega1284P or ATmega2560), running the real"
    "bootloader firmware of korvel-firmware-avr, and bridges its UART to a"
    "pseudo-terminal, so that korvel-load and korvel-bootloader talk to the"
    "bootloader as through a USB-serial adapter.")
korvel_deb_package(firmware "Korvel serial bootloader firmware for AVR microcontrollers"
    "The bootloader images for five chips at 16 MHz: ATmega328P (Uno, Nano),"
    "ATmega2560 (Mega), ATmega1284P, ATmega644P and ATmega168; each in the"
    "standard and the control package kind, at 19200, 115200, 500000 and"
    "1000000 baud. With them the example applications that run on them, the"
    "header an application includes to honour jump mode, and the C sources to"
    "build other rates with avr-gcc, in /usr/share/korvel-bootloader."
    "."
    "A board needs the bootloader burned once through its ISP header, with"
    "avrdude and an ISP programmer.")
korvel_deb_package(arduino "Arduino IDE boards for the Korvel serial bootloader"
    "The Arduino platform korvel:avr, where Debian's Arduino IDE finds it:"
    "boards for the five chips of korvel-firmware-avr at 16 MHz, built with the"
    "Arduino AVR core. Upload sends the sketch through korvel-load; Burn"
    "Bootloader writes the Korvel bootloader, its fuses and lock bits with"
    "avrdude and the programmer chosen in the IDE. A menu picks the"
    "bootloader's line rate, another how Upload reaches the bootloader.")

# korvel-board boots the installed bootloader image unless told another.
set(CPACK_DEBIAN_BOARD_PACKAGE_DEPENDS korvel-firmware-avr)
# The icon theme's index, which lets the window and the menu find the icon, is
# the one thing dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS hicolor-icon-theme)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "korvel-load, korvel-sim, korvel-board")
set(CPACK_DEBIAN_LOAD_PACKAGE_SUGGESTS "korvel-firmware-avr, korvel-sim, korvel-board")
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_ARCHITECTURE all)
# avrdude burns the bootloader onto a board (docs/target.md).
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_SUGGESTS
    "korvel-load | korvel-bootloader, avrdude, gcc-avr, avr-libc, korvel-arduino-avr")
# The platform builds with the Arduino AVR core, uploads with korvel-load and
# burns our images; avrdude is Burn Bootloader's, which a board needs once.
set(CPACK_DEBIAN_ARDUINO_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_ARDUINO_PACKAGE_DEPENDS "arduino-core-avr, korvel-load, korvel-firmware-avr")
set(CPACK_DEBIAN_ARDUINO_PACKAGE_RECOMMENDS "arduino | arduino-builder, avrdude")

include(CPack)
