#!/usr/bin/env bash
# ./run bench: measures korvel-load and the window against the reference loop,
# then korvel-load with several boards at once; prints one table. Growth is
# judged on instruction counts, which need valgrind.
#   ./run bench --boards   only the several-boards rows
#   ./run bench --lost-target   only the rows of a target that goes away
#   ./run bench --hex-check   only the row of the Intel HEX check
#   ./run bench --chip     only the rows of our bootloader on the emulated chip
#   ./run bench --writes   only the first against the second download into it
#   ./run bench --quick    one round of everything, smaller files
set -euo pipefail
bin=$1
shift
if ! command -v valgrind >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing valgrind ..." >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends valgrind >&2 ||
            { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
                apt-get install -y -qq --no-install-recommends valgrind >&2; }
    else
        echo "valgrind is missing: sudo apt-get install -y valgrind" >&2
    fi
fi
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
exec "$bin/korvel_bench" "$bin" "$@"
