#!/usr/bin/env bash
# Starts the window against a simulated target, with a throwaway settings
# folder whose port map sends "Com 1" to the target:   run-gui.sh BIN_DIR
# The sample firmware is filled in; tick Application Code and/or EEPROM Code
# and press Enter. The target stops when the window closes.
set -uo pipefail
bin=$(cd "${1:?usage: run-gui.sh BIN_DIR}" && pwd)
shift
examples=$(cd "$(dirname "$0")/../../examples" && pwd)

work=$(mktemp -d)
sim_pid=
window_pid=
stop() { # pid...
    for pid in "$@"; do
        [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
}
trap 'stop "$window_pid" "$sim_pid"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

. "$examples/paced-sim.sh"
if ! start_paced_sim "$bin"; then
    echo "The simulated target did not start." >&2
    exit 1
fi

export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/Korvel_Bootloader"
mkdir -p "$settings"
printf 'COM1=%s\n' "$device" >"$settings/KORVEL_PORTS.TXT"
printf '0\r\n5\r\n"%s"\r\n"%s"\r\n""\r\n' "$examples/app.hex" "$examples/ee.eep" \
    >"$settings/KORVEL_BOOTLOADER.TXT"

echo "Simulated target (standard bootloader 1.3, 19200 baud) on $device as Com 1."
"$bin/korvel-bootloader" "$@" &
window_pid=$!
wait "$window_pid"
status=$?
window_pid=
stop "$sim_pid"
sim_pid=
for image in flash eeprom; do
    [ -s "$work/$image.bin" ] && echo "The target's $image now holds $(stat -c %s "$work/$image.bin") bytes."
done
exit $status
