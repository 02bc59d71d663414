# Sourced by the tests that run Windows programs under Wine: a simulated target
# on a pseudo-terminal, reached as a COM port of the Wine prefix.
#   start_target COM_NUMBER [korvel-sim options]   sets sim_pid, device and com
#   stop_target                                    ends it, drops the COM link
# Needs host_bin (korvel-sim), work (a folder for the memory images) and WINEPREFIX.
start_target() {
    local number=$1
    shift
    exec {sim_out}< <(exec "$host_bin/korvel-sim" --quiet --flash-out "$work/flash.bin" \
        --eeprom-out "$work/eeprom.bin" "$@")
    sim_pid=$!
    read -r -t 20 -u "$sim_out" device && [ -n "$device" ] || {
        echo "FAIL: the simulated target did not start" >&2
        return 1
    }
    com=COM$number
    link_com_port "$number" "$device"
}

# COM N of the prefix opens DEVICE.
link_com_port() {
    mkdir -p "$WINEPREFIX/dosdevices"
    ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"
}

stop_target() {
    if [ -n "${sim_pid:-}" ]; then
        kill -TERM "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
        sim_pid=
    fi
    [ -n "${com:-}" ] && rm -f "$WINEPREFIX/dosdevices/${com,,}"
    com=
}
