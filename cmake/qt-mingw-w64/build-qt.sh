#!/usr/bin/env bash
# Rebuilds the Qt for Windows that ./run test and ./run package-windows use when
# ../shared/qt6-mingw-w64 is not beside the clone: Qt 6.4.2's qtbase (Core, Gui,
# Widgets, Test, Xml; the windows and minimal platform plugins) from Debian 12's
# qt6-base source package, and qtserialport, cross-built with Debian's MinGW-w64
# (-posix threads); the host tools are Debian's own Qt 6.4.2. About 40 minutes
# on two cores.
#
#   cmake/qt-mingw-w64/build-qt.sh [WORK_DIR]      (default: build-qt-mingw-w64)
#
# It leaves WORK_DIR/dist shaped like ../shared/qt6-mingw-w64 (the archive
# qt-6.4.2-mingw-w64-x86_64.tar.xz, the toolchain file, SHA256SUMS), where
# ./run looks next.
#
# Sources: qtbase comes from `apt-get source qt6-base` (a deb-src line for
# bookworm is added when none is there). qtserialport is looked for, in order, as
#   1. $KORVEL_QTSERIALPORT_SOURCES (a tarball or an unpacked folder),
#   2. WORK_DIR/sources/qtserialport-6.4.2-src.tar.xz or
#      qtserialport-everywhere-src-6.4.2.tar.xz (upstream's name),
#   3. ../shared/qt6-mingw-w64/qtserialport-6.4.2-src.tar.xz,
#   4. `apt-get source qt6-serialport` from Debian's archive.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mkdir -p "${1:-$root/build-qt-mingw-w64}" && cd "${1:-$root/build-qt-mingw-w64}" && pwd)
version=6.4.2
name=qt-$version-mingw-w64-x86_64
prefix=$work/install/$name
toolchain=$root/cmake/mingw-w64-x86_64.cmake
host_cmake=/usr/lib/x86_64-linux-gnu/cmake
jobs=$(nproc)

need=(g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools cmake ninja-build dpkg-dev xz-utils perl python3)
missing=()
for p in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "Install first: sudo apt-get install -y ${missing[*]}" >&2; exit 1; }
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

fetch_debian_source() { # PACKAGE
    if ! grep -rqs '^deb-src .*bookworm' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        [ "$(id -u)" -eq 0 ] || { echo "Add a deb-src line for bookworm first (as root)." >&2; exit 1; }
        echo "deb-src http://deb.debian.org/debian bookworm main" >/etc/apt/sources.list.d/korvel-deb-src.list
        apt-get update -qq
    fi
    (cd "$work/sources" && apt-get source "$1")
}

mkdir -p "$work/sources"
qtbase=$(ls -d "$work"/sources/qt6-base-$version*/ 2>/dev/null | head -n1)
if [ -z "$qtbase" ]; then
    fetch_debian_source qt6-base
    qtbase=$(ls -d "$work"/sources/qt6-base-$version*/ | head -n1)
fi

serialport=
for candidate in "${KORVEL_QTSERIALPORT_SOURCES:-}" \
                 "$work/sources/qtserialport-$version-src.tar.xz" \
                 "$work/sources/qtserialport-everywhere-src-$version.tar.xz" \
                 "$root/../shared/qt6-mingw-w64/qtserialport-$version-src.tar.xz"; do
    [ -n "$candidate" ] && [ -e "$candidate" ] && { serialport=$candidate; break; }
done
if [ -z "$serialport" ]; then
    fetch_debian_source qt6-serialport
    serialport=$(ls -d "$work"/sources/qt6-serialport-$version*/ | head -n1)
fi
if [ -f "$serialport" ]; then
    mkdir -p "$work/sources/qtserialport"
    tar -xJf "$serialport" -C "$work/sources/qtserialport" --strip-components=1
    serialport=$work/sources/qtserialport
fi

echo "qtbase from $qtbase, qtserialport from $serialport" >&2
rm -rf "$work/build-qtbase" "$work/build-qtserialport" "$work/install"
mkdir -p "$work/build-qtbase" "$work/build-qtserialport"
(
    cd "$work/build-qtbase"
    "$qtbase/configure" -prefix "$prefix" -release -shared -optimize-size \
        -nomake examples -nomake tests -qt-host-path /usr \
        -no-opengl -no-feature-vulkan \
        -no-feature-sql -no-feature-network -no-feature-printsupport \
        -no-feature-concurrent -no-dbus \
        -no-feature-tabletevent -no-feature-direct2d -no-feature-directwrite3 -no-feature-androiddeployqt \
        -no-pkg-config -no-zstd -no-icu -no-freetype -no-libjpeg -no-gif \
        -qt-zlib -qt-pcre -qt-libpng -qt-harfbuzz -qt-doubleconversion \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR="$host_cmake"
    cmake --build . --parallel "$jobs"
    cmake --install .
)
(
    cd "$work/build-qtserialport"
    "$prefix/bin/qt-cmake" -G Ninja -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "$serialport"
    cmake --build . --parallel "$jobs"
    cmake --install .
)
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

dist=$work/dist
rm -rf "$dist"
mkdir -p "$dist"
tar -cJf "$dist/$name.tar.xz" -C "$work/install" "$name"
cp "$toolchain" "$dist/mingw-w64-toolchain.cmake"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "$dist"
