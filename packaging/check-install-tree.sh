#!/usr/bin/env bash
# `cmake --install` of a build folder into a scratch prefix away from /usr.
#   check-install-tree.sh BUILD_DIR SCRATCH_DIR APP_ID
set -euo pipefail
build=$1
scratch=$2
app_id=$3
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/opt/korvel" >/dev/null
exec "$(dirname "$0")/check-layout.sh" "$scratch/opt/korvel" "$app_id"
