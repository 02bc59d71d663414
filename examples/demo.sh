#!/usr/bin/env bash
# The demo: our bootloader firmware on an emulated ATmega328P (korvel-board),
# with the example application already running on it. korvel-load sends a
# second build of it, with another greeting, in the fastest form: 1000000 baud
# with merged records, in wait mode on a board that resets the chip when the
# port opens, as USB-serial boards do (the application talks at 19200 and so
# could not take the jump command at that rate); the demo reads the greeting
# before and after from the port and checks the chip's flash against the
# files, byte for byte.
#   usage: examples/demo.sh BIN_DIR [korvel-load options]
set -uo pipefail
bin=$(cd "${1:?usage: demo.sh BIN_DIR [korvel-load options]}" && pwd)
shift
firmware=$bin/../firmware
running=$firmware/korvel-example-app.hex
sent=$firmware/korvel-example-app-2.hex
bootloader=$firmware/korvel-boot-standard-1000000.hex
load_options=(--wait --baud 1000000 --merge-records)

work=$(mktemp -d)
log=$work/board.log
board_pid=
stop_board() {
    if [ -n "$board_pid" ]; then
        kill -TERM "$board_pid" 2>/dev/null
        wait "$board_pid" 2>/dev/null
        board_status=$?
        board_pid=
    fi
}
trap 'stop_board; rm -rf "$work"' EXIT

# The application's greeting, read from the port: raw, at the application's
# rate. Opening the port resets the chip: the bootloader waits a second for
# the host, then starts the application.
read_greeting() {
    stty -F "$device" raw -echo 19200
    timeout 10 grep -a -m1 -o "Hello.*" <"$device" | tr -d '\r'
}

exec {board_out}< <(exec "$bin/korvel-board" --bootloader "$bootloader" --flash "$running" \
    --reset-on-open --flash-out "$work/flash.bin" 2>"$log")
board_pid=$!
if ! read -r -t 10 -u "$board_out" device || [ -z "$device" ]; then
    echo "FAIL: the emulated board did not start" >&2
    exit 1
fi
echo "Emulated ATmega328P (our standard bootloader, 1000000 baud) on $device"
before=$(read_greeting)
echo "Running before: ${before:-(nothing)}"
echo
echo "korvel-load --port $device ${load_options[*]} --flash korvel-example-app-2.hex${*:+ $*}"
echo

"$bin/korvel-load" --port "$device" "${load_options[@]}" --flash "$sent" --on-line-error stop "$@" 2>&1
load_status=$?
echo
echo "korvel-load exit status: $load_status"

after=$(read_greeting)
echo "Running after:  ${after:-(nothing)}"
board_status=
stop_board # writes the chip's flash at exit

echo
flash_check=$("$bin/korvel-hexcheck" "$sent" "$bootloader" "$work/flash.bin" 2>&1)
flash_status=$?
echo "Flash: $flash_check"
if [ "$load_status" -eq 0 ] && [ "$board_status" = 0 ] && [ "$flash_status" -eq 0 ] &&
    [ -n "$after" ] && [ "$after" != "$before" ]; then
    echo "PASS: the new application went through our bootloader and runs"
    exit 0
fi
[ -n "$after" ] && [ "$after" = "$before" ] && echo "The greeting did not change."
# 3: the chip lost characters from the host, named in its log.
[ "$board_status" = 0 ] || echo "korvel-board exit status: $board_status"
cat "$log" >&2
echo "FAIL: see above"
exit 1
