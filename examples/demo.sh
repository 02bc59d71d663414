#!/usr/bin/env bash
# The demo: send the sample firmware (EEPROM then flash, jump mode) into the
# simulated target with korvel-load, then check the target's memory byte for
# byte against the files.   usage: examples/demo.sh BIN_DIR [korvel-load options]
set -uo pipefail
bin=$(cd "${1:?usage: demo.sh BIN_DIR [korvel-load options]}" && pwd)
shift
cd "$(dirname "$0")"

work=$(mktemp -d)
sim_pid=
. ./paced-sim.sh
trap 'stop_paced_sim; rm -rf "$work"' EXIT

if ! start_paced_sim "$bin"; then
    echo "FAIL: the simulated target did not start" >&2
    exit 1
fi
echo "Simulated target (standard bootloader 1.3, 19200 baud) on $device"
echo "korvel-load --port $device --eeprom ee.eep --flash app.hex${*:+ $*}"
echo

"$bin/korvel-load" --port "$device" --eeprom ee.eep --flash app.hex --on-line-error stop "$@" 2>&1
load_status=$?
echo
echo "korvel-load exit status: $load_status"
stop_paced_sim

verdict=PASS
[ "$load_status" -eq 0 ] || verdict=FAIL
"$bin/korvel-hexcheck" app.hex "$work/flash.bin" || verdict=FAIL
"$bin/korvel-hexcheck" ee.eep "$work/eeprom.bin" || verdict=FAIL
echo
if [ "$verdict" = PASS ]; then
    echo "PASS: the simulated target's flash and EEPROM hold exactly app.hex and ee.eep"
    exit 0
fi
echo "FAIL: see above"
exit 1
