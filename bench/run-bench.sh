#!/usr/bin/env bash
# ./run bench: measures korvel-load against the reference loop; prints one table.
set -euo pipefail
bin=$1
shift
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
exec "$bin/korvel_bench" "$bin" "$@"
