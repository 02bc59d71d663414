#!/usr/bin/env bash
# korvel-load.exe under Wine against korvel-sim, through a COM port of the Wine
# prefix linked to the simulated target's pseudo-terminal.
#   loader-under-wine.sh CASE COM_NUMBER HOST_BIN WINDOWS_BIN EXAMPLES
# CASE: flash | eeprom-flash | package | line-error | lost-target | ctrl-c | list-ports
#       | trace | reset | check.
# The line error and the lost target must end with the status korvel-load
# gives on Linux for the same run (HOST_BIN/korvel-load).
set -uo pipefail
case_name=$1 number=$2 host_bin=$3 windows_bin=$4 examples=$5
: "${WINEPREFIX:?a Wine prefix of the test run}"
work=$(mktemp -d)
sim_pid=
com=
. "$(dirname "$0")/wine-com-port.sh"
trap 'stop_target; rm -rf "$work"' EXIT
cd "$examples" || exit 1

wine_load() {
    timeout 90 wine "$windows_bin/korvel-load.exe" "$@" </dev/null 2>"$work/stderr.txt" |
        tr -d '\r' >"$work/stdout.txt"
    local status=${PIPESTATUS[0]}
    tr -d '\r' <"$work/stderr.txt"
    return "$status"
}

expect_status() { # WHAT EXPECTED ACTUAL
    if [ "$3" -ne "$2" ]; then
        echo "FAIL: $1: exit status $3, expected $2" >&2
        exit 1
    fi
}

expect_text() { # WHAT PATTERN FILE
    grep -q -- "$2" "$3" || {
        echo "FAIL: $1: no \"$2\" in:" >&2
        cat "$3" >&2
        exit 1
    }
}

expect_image() { # HEX IMAGE
    "$host_bin/korvel-hexcheck" "$1" "$work/$2.bin" || {
        echo "FAIL: the target's $2 does not hold exactly $1" >&2
        exit 1
    }
}

# The same run of korvel-load on Linux, straight on the pseudo-terminal.
linux_status() { # korvel-sim options -- korvel-load options
    local sim=() load=()
    while [ "$1" != -- ]; do sim+=("$1"); shift; done
    shift
    load=("$@")
    start_target "$number" "${sim[@]}" || exit 1
    timeout 90 "$host_bin/korvel-load" --port "$device" "${load[@]}" </dev/null >/dev/null 2>&1
    local status=$?
    stop_target
    return "$status"
}

compare_with_linux() { # korvel-sim options -- korvel-load options
    linux_status "$@"
    local expected=$?
    local sim=()
    while [ "$1" != -- ]; do sim+=("$1"); shift; done
    shift
    start_target "$number" "${sim[@]}" || exit 1
    wine_load --port "$com" "$@"
    local status=$?
    expect_status "$case_name" "$expected" "$status"
    [ "$expected" -ne 0 ] || { echo "FAIL: $case_name succeeded on Linux" >&2; exit 1; }
}

case $case_name in
flash)
    start_target "$number" || exit 1
    wine_load --port "$com" --flash app.hex
    expect_status flash 0 $?
    stop_target
    expect_image app.hex flash ;;
eeprom-flash)
    start_target "$number" || exit 1
    wine_load --port "$com" --eeprom ee.eep --flash app.hex
    expect_status "EEPROM then flash" 0 $?
    stop_target
    expect_image ee.eep eeprom
    expect_image app.hex flash ;;
package)
    start_target "$number" --kind package --start reset || exit 1
    wine_load --port "$com" --package demo.hct --wait
    expect_status "control package" 0 $?
    stop_target
    expect_image ee.eep eeprom
    expect_image app.hex flash ;;
line-error)
    compare_with_linux --fault checksum:3 -- --flash app.hex --on-line-error stop ;;
lost-target)
    compare_with_linux --fault vanish:5 -- --flash app.hex ;;
ctrl-c)
    # Wine turns SIGINT into the console's Ctrl-C event: the first one cancels
    # the download, as on Linux. Sent once the transfer is under way.
    start_target "$number" --baud 1200 || exit 1
    timeout 90 wine "$windows_bin/korvel-load.exe" --port "$com" --flash app.hex --json \
        </dev/null >"$work/stdout.txt" 2>/dev/null &
    for _ in $(seq 600); do
        grep -q '"event":"progress"' "$work/stdout.txt" && break
        sleep 0.1
    done
    loader=$(pgrep -f "^$windows_bin/korvel-load.exe --port $com " | head -n1)
    [ -n "$loader" ] || { echo "FAIL: korvel-load.exe is not running" >&2; exit 1; }
    kill -INT "$loader"
    wait $!
    expect_status "Ctrl-C" 130 $?
    grep -q '"outcome":"cancelled"' "$work/stdout.txt" || {
        echo "FAIL: the download was not cancelled:" >&2
        tr -d '\r' <"$work/stdout.txt" | tail -n3 >&2
        exit 1
    } ;;
list-ports)
    # Every COM port the prefix's registry knows, one of them added here as a
    # port driver would add it.
    timeout 60 wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "KorvelTest$number" \
        /d "COM$number" /f </dev/null >/dev/null 2>&1 || { echo "FAIL: reg add" >&2; exit 1; }
    known=$(timeout 60 wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' </dev/null 2>/dev/null |
            tr -d '\r' | grep -o 'COM[0-9]*$' | sort -u)
    wine_load --list-ports
    listed=$?
    timeout 60 wine reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "KorvelTest$number" /f \
        </dev/null >/dev/null 2>&1
    expect_status "--list-ports" 0 $listed
    for port in $known; do
        grep -q "\\$port\b" "$work/stdout.txt" || {
            echo "FAIL: --list-ports does not list $port of the prefix:" >&2
            cat "$work/stdout.txt" >&2
            exit 1
        }
    done
    grep -q "COM$number\b" <<<"$known" || { echo "FAIL: COM$number was not registered" >&2; exit 1; }
    echo "listed: $(echo $known)" ;;
trace)
    # The same file under another name (found by volume and file index), a
    # device and a folder are refused before any port opens.
    cp app.hex "$work/copy.hex"
    wine_load --port COM99 --flash "$(winepath -w "$work/copy.hex" 2>/dev/null)" \
        --trace "$work/copy.hex" >"$work/texts.txt"
    expect_status "trace into the flash file" 2 $?
    expect_text "trace into the flash file" "is the same file as --flash" "$work/texts.txt"
    for refused in COM9 'C:\aux' "$work"; do
        wine_load --port COM99 --flash app.hex --trace "$refused" >"$work/texts.txt"
        expect_status "trace into $refused" 2 $?
    done
    expect_text "trace into a folder" "is a folder" "$work/texts.txt"
    start_target "$number" || exit 1
    wine_load --port "$com" --flash app.hex --trace "$work/trace.txt" --json
    expect_status "trace into a file" 0 $?
    stop_target
    expect_image app.hex flash
    expect_text "the trace file" " TX " "$work/trace.txt"
    expect_text "the JSON report" '"trace":' "$work/stdout.txt"
    start_target "$number" || exit 1
    wine_load --port "$com" --flash app.hex --trace NUL
    expect_status "trace into NUL" 0 $?
    stop_target ;;
reset)
    # Wine's COM port on a pseudo-terminal has no modem lines to reset by.
    start_target "$number" || exit 1
    wine_load --port "$com" --flash app.hex --reset dtr >"$work/texts.txt"
    expect_status "reset without lines" 1 $?
    expect_text "reset without lines" "$com has no DTR/RTS lines" "$work/texts.txt" ;;
check)
    wine_load --check app.hex ee.eep
    expect_status "--check" 0 $?
    printf ':0400000001020304F1\n' >"$work/bad.hex"
    wine_load --check "$work/bad.hex"
    expect_status "--check of a bad file" 6 $? ;;
*)
    echo "unknown case $case_name" >&2
    exit 2 ;;
esac
echo "PASS: $case_name"
