#!/usr/bin/env bash
# The installed files under one prefix, as a desktop and `man` expect them.
#   check-layout.sh PREFIX APP_ID
set -uo pipefail
prefix=$1
app_id=$2
share=$prefix/share/korvel-bootloader
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

for program in korvel-bootloader korvel-load korvel-sim korvel-board; do
    [ -x "$prefix/bin/$program" ] || fail "no program $prefix/bin/$program"
    page=$prefix/share/man/man1/$program.1.gz
    gzip -t "$page" 2>/dev/null || fail "no compressed manual page $page"
done
"$prefix/bin/korvel-bootloader" --version | grep -qx 'korvel-bootloader [0-9.]*' ||
    fail "korvel-bootloader --version does not answer without a display"
"$prefix/bin/korvel-load" --version >/dev/null || fail "korvel-load --version fails"
for image in korvel-boot-{standard,package}-{19200,115200}.hex korvel-example-app.hex \
             korvel-example-app-package.hex; do
    grep -q '^:00000001FF' "$share/firmware/$image" 2>/dev/null || fail "no image $share/firmware/$image"
done
for source in bootloader.c korvel_baud.h korvel_jump.h greeting.c; do
    [ -s "$share/source/$source" ] || fail "no firmware source $share/source/$source"
done
for example in app.hex ee.eep demo.hct; do
    [ -s "$share/examples/$example" ] || fail "no example $share/examples/$example"
done

# The Arduino platform, where Debian's IDE reads platforms; Burn Bootloader
# finds the images through its bootloaders link.
platform=$prefix/share/arduino/hardware/korvel/avr
for file in platform.txt boards.txt variants/korvel40/pins_arduino.h \
            libraries/KorvelJump/library.properties libraries/KorvelJump/src/korvel_jump.h; do
    [ -s "$platform/$file" ] || fail "no Arduino platform file $platform/$file"
done
[ -e "$platform/platform.local.txt" ] && fail "the build folder's $platform/platform.local.txt is installed"
for image in korvel-boot-standard-19200.hex korvel-atmega2560-boot-standard-1000000.hex; do
    grep -q '^:00000001FF' "$platform/bootloaders/$image" 2>/dev/null ||
        fail "Burn Bootloader's $platform/bootloaders/$image leads to no image"
done

desktop=$prefix/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'Categories=Development;Electronics;' "$desktop" || fail "categories in $desktop"
grep -qx "Icon=$app_id" "$desktop" || fail "icon name in $desktop"
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >/dev/null ||
    fail "appstreamcli validate $metainfo: $(appstreamcli validate --no-net "$metainfo")"

icons=$prefix/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/$app_id.svg" 2>/dev/null || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
    png=$icons/${size}x$size/apps/$app_id.png
    file -b "$png" 2>/dev/null | grep -q "PNG image data, $size x $size" ||
        fail "no $size x $size PNG icon at $png"
done

for package in korvel-load korvel-bootloader korvel-sim korvel-board korvel-firmware-avr \
               korvel-arduino-avr; do
    doc=$prefix/share/doc/$package
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$doc/copyright" 2>/dev/null || fail "no machine-readable $doc/copyright"
    gzip -t "$doc/changelog.Debian.gz" 2>/dev/null || fail "no $doc/changelog.Debian.gz"
done

[ $failed -eq 0 ] && echo "ok: layout under $prefix"
exit $failed
