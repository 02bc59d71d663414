#!/usr/bin/env bash
# `cmake --install` of a build folder into a scratch prefix away from /usr: the
# layout, then the installed examples on the installed firmware.
#   check-install-tree.sh BUILD_DIR SCRATCH_DIR APP_ID HEXCHECK
set -euo pipefail
build=$1
scratch=$2
app_id=$3
hexcheck=$4
here=$(dirname "$0")
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/opt/korvel" >/dev/null
"$here/check-layout.sh" "$scratch/opt/korvel" "$app_id"
exec "$here/check-installed-examples.sh" "$scratch/opt/korvel" "$hexcheck"
