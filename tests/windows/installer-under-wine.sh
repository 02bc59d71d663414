#!/usr/bin/env bash
# The installer under Wine: a silent install, the installed korvel-load.exe
# started, its Start-menu shortcut and Add/Remove Programs entry, then a silent
# uninstall that leaves Program Files as it found it.
#   installer-under-wine.sh SETUP.exe VERSION
set -uo pipefail
setup=$1 version=$2
: "${WINEPREFIX:?a Wine prefix of the test run}"
program_files="$WINEPREFIX/drive_c/Program Files"
folder="$program_files/Korvel_Bootloader"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel_Bootloader'
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$setup" ] || fail "no installer at $setup (./run package-windows makes it)"
before=$(ls -A "$program_files" 2>/dev/null)

timeout 180 wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the installer ended with status $?"
[ -f "$folder/korvel-load.exe" ] || fail "korvel-load.exe is not in $folder"
[ -f "$folder/korvel-bootloader.exe" ] || fail "korvel-bootloader.exe is not in $folder"
[ -f "$folder/platforms/qwindows.dll" ] || fail "the Windows platform plugin is not installed"
shortcut=$(ls "$WINEPREFIX"/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Korvel_Bootloader.lnk 2>/dev/null)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
timeout 60 wine reg query "$key" /v UninstallString </dev/null 2>/dev/null | grep -q uninstall.exe ||
    fail "no Add/Remove Programs entry"

said=$(timeout 60 wine 'C:\Program Files\Korvel_Bootloader\korvel-load.exe' --version </dev/null 2>/dev/null | tr -d '\r')
[ "$said" = "korvel-load $version" ] || fail "the installed korvel-load.exe said '$said'"
echo "installed: korvel-load.exe --version says '$said'"

# The uninstaller copies itself away and goes on from there: wait for it, bounded.
timeout 60 wine 'C:\Program Files\Korvel_Bootloader\uninstall.exe' /S </dev/null >/dev/null 2>&1 ||
    fail "the uninstaller ended with status $?"
for _ in $(seq 120); do
    [ -e "$folder" ] || break
    sleep 0.5
done
[ -e "$folder" ] && fail "left behind: $(cd "$folder" && find . | head)"
[ "$(ls -A "$program_files" 2>/dev/null)" = "$before" ] || fail "Program Files changed"
[ -e "$shortcut" ] && fail "the Start-menu shortcut is still there"
timeout 60 wine reg query "$key" </dev/null >/dev/null 2>&1 && fail "the Add/Remove Programs entry is still there"
echo "PASS: installed, started and uninstalled without a trace in Program Files"
