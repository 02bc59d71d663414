# Sourced by demo.sh and run-gui.sh: a simulated target paced like a real line at
# 19200 baud, its memory images in $work.   start_paced_sim BIN_DIR sets sim_pid
# and device; stop_paced_sim ends it.
start_paced_sim() {
    exec {sim_out}< <(exec "$1/korvel-sim" --kind standard --start app --baud 19200 --quiet \
        --flash-out "$work/flash.bin" --eeprom-out "$work/eeprom.bin")
    sim_pid=$!
    read -r -t 10 -u "$sim_out" device && [ -n "$device" ]
}

stop_paced_sim() {
    if [ -n "${sim_pid:-}" ]; then
        kill -TERM "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
        sim_pid=
    fi
}
