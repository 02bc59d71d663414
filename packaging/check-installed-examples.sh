#!/usr/bin/env bash
# The installed examples against the installed firmware, with the installed
# programs only: the package kind's bootloader on korvel-board, demo.hct sent
# by korvel-load in wait mode, the chip's flash and EEPROM compared with the
# files byte for byte, and the application's greeting read back.
#   check-installed-examples.sh PREFIX HEXCHECK
set -uo pipefail
prefix=$1
hexcheck=$2
share=$prefix/share/korvel-bootloader
bootloader=$share/firmware/korvel-boot-package-19200.hex
work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-examples.XXXXXX")
board_pid=
stop_board() {
    [ -n "$board_pid" ] || return 0
    kill -TERM "$board_pid" 2>/dev/null
    wait "$board_pid" 2>/dev/null
    board_pid=
}
trap 'stop_board; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    [ -s "$work/board.log" ] && sed 's/^/  korvel-board: /' "$work/board.log"
    exit 1
}

exec {board_out}< <(exec "$prefix/bin/korvel-board" --bootloader "$bootloader" --reset-on-open \
    --flash-out "$work/flash.bin" --eeprom-out "$work/eeprom.bin" 2>"$work/board.log")
board_pid=$!
read -r -t 30 -u "$board_out" device && [ -n "$device" ] || fail "korvel-board did not start"

"$prefix/bin/korvel-load" --port "$device" --wait --on-line-error stop \
    --package "$share/examples/demo.hct" || fail "korvel-load --package demo.hct: status $?"

# Opening the line resets the chip; the bootloader hands over to the
# application, which greets once.
greeting=$(stty -F "$device" raw -echo 19200 && timeout 30 grep -a -o -m1 'Hello[^\r]*' <"$device")
[ -n "$greeting" ] || fail "the application did not greet after the download"
stop_board

"$hexcheck" "$share/examples/app.hex" "$bootloader" "$work/flash.bin" || fail "flash"
"$hexcheck" "$share/examples/ee.eep" "$work/eeprom.bin" || fail "EEPROM"
echo "ok: demo.hct through the installed package-kind bootloader; the application says: $greeting"
