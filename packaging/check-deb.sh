#!/usr/bin/env bash
# The Debian packages made by cpack from a build folder: their control fields,
# the layout under /usr, AppStream's view of the whole tree, lintian, and what
# installing korvel-load alone brings onto a bare Debian system.
#   check-deb.sh BUILD_DIR SCRATCH_DIR APP_ID
set -uo pipefail
build=$1
scratch=$2
app_id=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch"
if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

declare -A deb
for package in korvel-load korvel-bootloader korvel-sim korvel-board korvel-firmware-avr \
               korvel-arduino-avr; do
    deb[$package]=$(ls "$scratch"/${package}_*.deb 2>/dev/null)
    [ -n "${deb[$package]}" ] || { fail "cpack made no $package package"; continue; }
    echo "$(basename "${deb[$package]}"): $(du -k "${deb[$package]}" | cut -f1) KiB"
    dpkg-deb -f "${deb[$package]}" Architecture Depends Suggests | sed 's/^/  /'
done
[ $failed -eq 0 ] || exit 1

version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
for package in "${!deb[@]}"; do
    [ "$(dpkg-deb -f "${deb[$package]}" Version)" = "$version" ] ||
        fail "$package's version is not the changelog's ($version)"
done

# What a GUI needs: none of it for the loader on a headless machine.
gui='^(libqt6(gui|widgets|opengl)|libgl1|libglx|libgles|libglvnd|libegl|libx11|libxcb|libxkb|libwayland|libgtk|libllvm|libdrm|libvulkan|libfontconfig|libfreetype|libharfbuzz|mesa)'
depends_of() { dpkg-deb -f "${deb[$1]}" Depends | tr ',' '\n' | sed 's/^ *//; s/[ |(].*//'; }
depends_of korvel-load | grep -qx libqt6serialport6 || fail "korvel-load: Depends lacks libqt6serialport6"
depends_of korvel-load | grep -qx libqt6core6 || fail "korvel-load: Depends lacks libqt6core6"
depends_of korvel-load | grep -E "$gui" && fail "korvel-load depends on a GUI library"
depends_of korvel-bootloader | grep -qx libqt6widgets6 || fail "korvel-bootloader: Depends lacks libqt6widgets6"
depends_of korvel-bootloader | grep -qx hicolor-icon-theme || fail "korvel-bootloader: Depends lacks hicolor-icon-theme"
depends_of korvel-board | grep -qx korvel-firmware-avr || fail "korvel-board: Depends lacks korvel-firmware-avr"
depends_of korvel-board | grep -q '^libsimavr' || fail "korvel-board: Depends lacks libsimavr"
for package in korvel-sim korvel-board; do
    depends_of $package | grep -q '^libqt6' && fail "$package depends on Qt"
done
for package in korvel-firmware-avr korvel-arduino-avr; do
    [ "$(dpkg-deb -f "${deb[$package]}" Architecture)" = all ] || fail "$package is not Architecture: all"
done
for needed in arduino-core-avr korvel-load korvel-firmware-avr; do
    depends_of korvel-arduino-avr | grep -qx $needed || fail "korvel-arduino-avr: Depends lacks $needed"
done

root=$scratch/root
for package in "${!deb[@]}"; do
    dpkg-deb -x "${deb[$package]}" "$root"
done
needed=$(objdump -p "$root/usr/bin/korvel-load" | awk '/NEEDED/ {print $2}')
grep -E '^libQt6(Gui|Widgets|OpenGL|DBus)|^libGL|^libX' <<<"$needed" &&
    fail "korvel-load links a GUI library"
"$here/check-layout.sh" "$root/usr" "$app_id" || failed=1
appstreamcli validate-tree --no-net "$root" >"$scratch/validate-tree.log" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$scratch/validate-tree.log")"

lintian --fail-on error,warning "${deb[@]}" || fail "lintian reports errors or warnings"

# korvel-load alone on a bare system: apt's own answer, against an empty list
# of installed packages, from the package lists of this machine.
empty=$scratch/empty-status
: >"$empty"
if [[ "$(apt-cache policy libqt6serialport6 2>/dev/null)" == *"Candidate: "[0-9]* ]]; then
    apt-get install --simulate --no-install-recommends -o Dir::State::status="$empty" \
        "${deb[korvel-load]}" >"$scratch/load-alone.log" 2>&1 ||
        fail "apt-get cannot install korvel-load: $(cat "$scratch/load-alone.log")"
    pulled=$(awk '/^Inst / {print $2}' "$scratch/load-alone.log")
    echo "korvel-load alone on an empty system pulls $(wc -l <<<"$pulled") packages:" $pulled
    grep -E "$gui" <<<"$pulled" && fail "installing korvel-load alone pulls a GUI library"
else
    fail "no package lists to install korvel-load alone from: apt-get update"
fi

[ $failed -eq 0 ] && echo "ok: ${deb[*]}"
exit $failed
