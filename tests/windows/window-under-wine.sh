#!/usr/bin/env bash
# The window under Wine on Xvfb, driven by window-under-wine.exe (the real
# window, its settings in %APPDATA%, real message boxes): a first start that
# says nothing, a download into korvel-sim through Com 2, which the port map
# sends to COM3, the settings read back at the next start, and Com 4 (COM4, as
# the map does not name it) linked to nothing.
#   window-under-wine.sh HOST_BIN WINDOWS_BIN EXAMPLES [SCREENSHOT.png]
set -uo pipefail
host_bin=$1 windows_bin=$2 examples=$3 screenshot=${4:-}
: "${WINEPREFIX:?a Wine prefix of the test run}"
work=$(mktemp -d)
sim_pid=
com=
xvfb_pid=
. "$(dirname "$0")/wine-com-port.sh"
firmware=
trap 'stop_target; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work" "$firmware"' EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/report.txt" ] && sed 's/^/  report: /' "$work/report.txt" >&2
    exit 1
}

exec {display_fd}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 30 -u "$display_fd" display || fail "Xvfb did not start"
export DISPLAY=:$display
unset QT_QPA_PLATFORM

windows_path() { echo "Z:${1//\//\\}"; }
# The report decides; the status only when the window did not end. (Under
# load, Wine sometimes keeps a process whose main() has returned until it is
# killed: said, not failed.)
drive() { # PORT FILE [SCREENSHOT]
    drive_once "$@"
    # Now and then Wine never maps the first window of a start (the About
    # window's modal wait then runs into the driver's bound): once more.
    if reported "not shown"; then
        echo "note: Wine did not show the window; it is driven once more"
        drive_once "$@"
    fi
    reported "about: closed by a click" &&
        echo "note: the start-up About window was still up after 30 s and was clicked away"
    reported "ended: 1" || fail "Exit did not end the window (status $window_status)"
    [ "$window_status" -eq 0 ] ||
        echo "note: the ended window's process had to be stopped (status $window_status)"
}
drive_once() { # PORT FILE [SCREENSHOT]
    rm -f "$work/report.txt"
    timeout 120 wine "$windows_bin/window-under-wine.exe" "$(windows_path "$work/report.txt")" \
        "$@" </dev/null >/dev/null 2>&1 &
    local window=$!
    # Bounded against hangs: the window ends by itself within 90 s.
    for _ in $(seq 1200); do
        kill -0 "$window" 2>/dev/null || break
        grep -q '^ended: ' "$work/report.txt" 2>/dev/null && break
        sleep 0.1
    done
    for _ in $(seq 200); do
        kill -0 "$window" 2>/dev/null || break
        sleep 0.1
    done
    kill "$window" 2>/dev/null
    wait "$window"
    window_status=$?
}
wine_setting() { # KEY NAME VALUE
    timeout 60 wine reg add "$1" /v "$2" /d "$3" /f </dev/null >/dev/null 2>&1 ||
        fail "cannot set $1\\$2"
}
# Windows in a Wine desktop of their own, which draws their frames the Windows
# way (with no window manager on Xvfb there would be none).
wine_setting 'HKCU\Software\Wine\Explorer' Desktop korvel
wine_setting 'HKCU\Software\Wine\Explorer\Desktops' korvel 800x420
reported() { grep -qxF "$1" "$work/report.txt"; }
# No message during the start-up.
quiet_start() { ! sed '/^start-up: done$/q' "$work/report.txt" | grep -q '^message:'; }
expect_flash() {
    "$host_bin/korvel-hexcheck" "$examples/app.hex" "$work/flash.bin" ||
        fail "the target's flash does not hold exactly app.hex"
}

settings_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming 2>/dev/null | head -n1)
[ -n "$settings_dir" ] || fail "the prefix has no AppData\\Roaming folder"
settings_dir+=/Korvel_Bootloader
rm -rf "$settings_dir"

# A name as a Windows user would have it.
firmware="$WINEPREFIX/drive_c/Firmware"
mkdir -p "$firmware"
cp "$examples/app.hex" "$firmware/app.hex"
app='C:\Firmware\app.hex'
shot_arg=()
[ -n "$screenshot" ] && shot_arg=("$(windows_path "$screenshot")")

# The first start, silent; a download through Com 3 (COM3); Exit.
start_target 3 || exit 1
drive 3 "$app" "${shot_arg[@]}"
quiet_start || fail "the first start said something"
reported "port: 1" || fail "the first start did not take the default port"
grep -q '^message: .*successfully downloaded' "$work/report.txt" || fail "no message of success"
stop_target
expect_flash
[ -f "$settings_dir/KORVEL_BOOTLOADER.TXT" ] || fail "no settings in %APPDATA%\\Korvel_Bootloader"
echo "first start: silent; the flash image matches; the settings saved in %APPDATA%"

# The next start shows what was chosen, without a word; Com 2 goes where the
# port map sends it.
printf 'COM2=COM3\r\n' >"$settings_dir/KORVEL_PORTS.TXT"
rm -f "$work/flash.bin"
start_target 3 || exit 1
drive 2 "$app"
quiet_start || fail "the second start showed a message"
reported "port: 3" || fail "the port was not read back"
reported "application file: $app" || fail "the file name was not read back"
grep -q '^message: .*successfully downloaded' "$work/report.txt" || fail "no download through Com 2"
stop_target
expect_flash
echo "next start: the settings read back; Com 2 opened COM3 as the port map says"

# A COM port linked to nothing: the open-failure message with Windows' reason.
link_com_port 4 "$work/no-such-device"
com=COM4
drive 4 "$app"
grep -q '^message: Error encountered while accessing the com port\. | COM4.\+' "$work/report.txt" ||
    fail "no open-failure message with a reason"
grep '^message: Error' "$work/report.txt"
echo "PASS: the window under Wine"
