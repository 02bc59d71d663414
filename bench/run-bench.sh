#!/usr/bin/env bash
# ./run bench: measures korvel-load and the window against the reference loop,
# then korvel-load with several boards at once, our bootloader on the emulated
# chip and against avrdude with optiboot; prints one table.
#   ./run bench --boards   only the several-boards rows
#   ./run bench --lost-target   only the rows of a target that goes away
#   ./run bench --hex-check   only the row of the Intel HEX check
#   ./run bench --chip     only the rows of our bootloader on the emulated chip
#   ./run bench --writes   only the first against the second download into it
#   ./run bench --peer     only the rows against avrdude with optiboot
#   ./run bench --quick    one round of everything, smaller files
set -euo pipefail
bin=$1
shift

# Installs the Debian packages named when missing (as root; otherwise says how).
# Fails only when one could not be installed.
install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "${missing[*]} missing: sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing ${missing[*]} ..." >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
        { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2; }
}

# Growth is judged on instruction counts, which need valgrind.
install_missing valgrind || true
# The peer rows: avrdude, and optiboot's sources (arduino-core-avr), which the
# build finds when it is configured: configured again when they came now.
install_missing avrdude || true
if [ ! -e "$bin/../bench/optiboot-atmega328p-115200.hex" ] && install_missing arduino-core-avr; then
    cmake "$bin/.." >/dev/null
    cmake --build "$bin/.." --target korvel-bench-images >&2
fi
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
exec "$bin/korvel_bench" "$bin" "$@"
