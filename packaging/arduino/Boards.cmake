# boards.txt of the Korvel platform, written from one table: the Arduino IDE
# has no way for boards to share properties, and each of ours takes the same
# core, tools, lock bits and menus.
#   korvel_arduino_boards(OUTPUT_FILE)

# id | name | chip | ARDUINO_<board> | pin map | RAM bytes | low, high, extended
# fuse. The room for the application (up to the boot start) and the names of
# the bootloader images come from the chip table (cmake/Chips.cmake), the
# rates from its list of the images' rates.
set(korvel_arduino_board_table
    "uno|Korvel Uno / Nano (ATmega328P)|atmega328p|AVR_UNO|arduino:standard|2048|0xFF|0xDA|0xFD"
    "mega2560|Korvel Mega 2560 (ATmega2560)|atmega2560|AVR_MEGA2560|arduino:mega|8192|0xFF|0xDC|0xFD"
    "atmega1284p|Korvel ATmega1284P (40-pin)|atmega1284p|AVR_KORVEL_ATMEGA1284P|korvel40|16384|0xFF|0xDC|0xFD"
    "atmega644p|Korvel ATmega644P (40-pin)|atmega644p|AVR_KORVEL_ATMEGA644P|korvel40|4096|0xFF|0xDC|0xFD"
    "atmega168|Korvel ATmega168 (older Uno-class boards)|atmega168|AVR_KORVEL_ATMEGA168|arduino:standard|1024|0xFF|0xDD|0xF8")

# How Upload reaches the bootloader: menu id | its name | korvel-load's options.
# A reset by the board's own circuit (DTR through a capacitor, as on the Uno
# and the Mega) needs no code in the sketch; the bootloader's announcement is
# due at once, so a wait of 10 seconds ends an upload to a board without it.
set(korvel_arduino_reach_table
    "dtr|reset by DTR (auto-reset boards)|--reset dtr --wait-limit 10"
    "open|reset when the port opens|--wait --wait-limit 10"
    "jump|jump from the running sketch (korvel_jump.h)|")

function(korvel_arduino_boards output)
    cmake_policy(SET CMP0007 NEW) # the jump's empty options are kept
    set(text [[
# Boards with the Korvel bootloader, all at 16 MHz: the Arduino AVR core and,
# where it has one, its pin map; the 40-pin chips take ours (variants/korvel40).
# Written by packaging/arduino/Boards.cmake: change the table there.
#
# The application ends where our 2 KiB boot section begins. Burn Bootloader
# writes the image of the rate chosen under "Bootloader line rate", and Upload
# speaks that rate. Fuses: a 16 MHz crystal, the 1,024-word boot section, reset
# into the bootloader, brown-out at 2.7 V. The lock bits stay open (0xFF, also
# before the chip erase): the bootloader keeps its fail-safe mark in the last
# page of its own section, which a boot section lock would keep it from writing.

menu.rate=Bootloader line rate
menu.reach=Upload by
]])
    foreach(row IN LISTS korvel_arduino_board_table)
        string(REPLACE "|" ";" row "${row}")
        list(GET row 0 id)
        list(GET row 1 name)
        list(GET row 2 mcu)
        list(GET row 3 board)
        list(GET row 4 variant)
        list(GET row 5 data_size)
        list(GET row 6 low)
        list(GET row 7 high)
        list(GET row 8 extended)
        korvel_chip_row(${mcu})
        math(EXPR max_size "${boot_start}" OUTPUT_FORMAT DECIMAL)
        korvel_image_name(image ${mcu} "boot-standard-{upload.speed}.hex")
        string(APPEND text "
##############################################################

${id}.name=${name}
${id}.build.mcu=${mcu}
${id}.build.f_cpu=16000000L
${id}.build.board=${board}
${id}.build.core=arduino:arduino
${id}.build.variant=${variant}
${id}.upload.tool=korvel_load
${id}.upload.protocol=korvel
${id}.upload.maximum_size=${max_size}
${id}.upload.maximum_data_size=${data_size}
${id}.bootloader.tool=arduino:avrdude
${id}.bootloader.low_fuses=${low}
${id}.bootloader.high_fuses=${high}
${id}.bootloader.extended_fuses=${extended}
${id}.bootloader.unlock_bits=0xFF
${id}.bootloader.lock_bits=0xFF
${id}.bootloader.file=${image}
")
        foreach(rate IN LISTS KORVEL_FIRMWARE_RATES)
            string(APPEND text "${id}.menu.rate.${rate}=${rate} baud\n"
                               "${id}.menu.rate.${rate}.upload.speed=${rate}\n")
        endforeach()
        foreach(reach IN LISTS korvel_arduino_reach_table)
            string(REPLACE "|" ";" reach "${reach}")
            list(GET reach 0 reach_id)
            list(GET reach 1 reach_name)
            list(GET reach 2 options)
            string(APPEND text "${id}.menu.reach.${reach_id}=${reach_name}\n"
                               "${id}.menu.reach.${reach_id}.upload.korvel.reach=${options}\n")
        endforeach()
    endforeach()
    file(WRITE ${output} "${text}")
endfunction()
