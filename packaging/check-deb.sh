#!/usr/bin/env bash
# The Debian package made by cpack from a build folder: its control fields, the
# layout under /usr, AppStream's view of the whole tree, and lintian.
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
deb=$(ls "$scratch"/*.deb)
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

echo "$deb: $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -f "$deb" Package Version Section Depends
version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "the package's version is not the changelog's ($version)"
# The libraries come from dpkg-shlibdeps, never from a hand-kept list.
dpkg-deb -f "$deb" Depends | grep -q 'libqt6serialport6' || fail "Depends lacks the Qt libraries"

dpkg-deb -x "$deb" "$scratch/root"
"$here/check-layout.sh" "$scratch/root/usr" "$app_id" || failed=1
appstreamcli validate-tree --no-net "$scratch/root" >"$scratch/validate-tree.log" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$scratch/validate-tree.log")"

# lintian's errors fail the check; its warnings are printed for the reader.
lintian --fail-on error "$deb" || fail "lintian reports errors"
[ $failed -eq 0 ] && echo "ok: $deb"
exit $failed
