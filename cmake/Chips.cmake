# The chips our bootloader runs on, one row each. The firmware's images, the
# host's check of a file against a chip (src/download) and the emulated board's
# chips (src/board) are all made from this table at configure time, so a chip
# is added here in one line and nowhere else; builds without the firmware
# (no avr-gcc, or for Windows) read it too.
#
# The boot start is the firmware's: the smallest boot section that holds the
# bootloader, 1,024 words on every chip (the fail-safe download and the page
# writes behind the line do not fit in 512; docs/target.md has the costs). The
# section runs from the boot start to the end of flash. The no-read-while-write
# section runs from its start to the end of flash; the boot size fuses make the
# boot section the whole of it, or a half, a quarter or an eighth.
#   chip        title        flash KiB  EEPROM bytes  page bytes  boot start  NRWW start
set(KORVEL_FIRMWARE_CHIPS
    atmega168   ATmega168    16         512           128         0x3800      0x3800
    atmega328p  ATmega328P   32         1024          128         0x7800      0x7000
    atmega644p  ATmega644P   64         2048          256         0xF800      0xE000
    atmega1284p ATmega1284P  128        4096          256         0x1F800     0x1E000
    atmega2560  ATmega2560   256        4096          256         0x3F800     0x3E000)
# The line rates every bootloader image is built for; 19200, the first, is
# korvel-load's default.
set(KORVEL_FIRMWARE_RATES 19200 115200 500000 1000000)

# The columns after the chip's name, as korvel_pop_chip names them.
set(KORVEL_CHIP_COLUMNS chip_title flash_kib eeprom_bytes page_bytes boot_start nrww_start)

# Takes the first row off the list named LIST into `chip` and one variable per
# column (KORVEL_CHIP_COLUMNS).
macro(korvel_pop_chip list)
    list(POP_FRONT ${list} chip ${KORVEL_CHIP_COLUMNS})
endmacro()

# Sets `chip` and the columns to CHIP's row.
function(korvel_chip_row wanted)
    set(rows ${KORVEL_FIRMWARE_CHIPS})
    while(rows)
        korvel_pop_chip(rows)
        if(chip STREQUAL wanted)
            foreach(column chip ${KORVEL_CHIP_COLUMNS})
                set(${column} ${${column}} PARENT_SCOPE)
            endforeach()
            return()
        endif()
    endwhile()
    message(FATAL_ERROR "No chip ${wanted} in KORVEL_FIRMWARE_CHIPS")
endfunction()

# The name of a file for a chip: the ATmega328P's came first and keep their
# names (korvel-boot-standard-19200.hex), the others' begin with the chip
# (korvel-atmega2560-boot-standard-19200.hex).
function(korvel_image_name out chip name)
    if(chip STREQUAL atmega328p)
        set(${out} korvel-${name} PARENT_SCOPE)
    else()
        set(${out} korvel-${chip}-${name} PARENT_SCOPE)
    endif()
endfunction()
