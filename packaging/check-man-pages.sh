#!/usr/bin/env bash
# Every option that a program's --help names must be in its manual page, and the
# page must render without a warning from man (lintian asks the same).
#   check-man-pages.sh MAN_DIR PROGRAM[=PAGE_NAME]...
set -uo pipefail
man_dir=$1
shift
failed=0
for arg in "$@"; do
    program=${arg%%=*}
    name=$(basename "${arg#*=}")
    page=$man_dir/$name.1
    if [ ! -f "$page" ]; then
        echo "FAIL: no manual page $page"
        failed=1
        continue
    fi
    # Roff writes a hyphen as \- and wraps words in font changes; undo both.
    text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' -e 's/\\[,/&]//g' "$page")
    options=$("$program" --help 2>&1 | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
    if [ -z "$options" ]; then
        echo "FAIL: $program --help names no option"
        failed=1
    fi
    missing=0
    for option in $options; do
        if ! grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$text"; then
            echo "FAIL: $(basename "$program") --help has $option, $page does not"
            missing=1
        fi
    done
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAIL: $page renders with warnings:"
        echo "$warnings"
        failed=1
    fi
    [ $missing -eq 0 ] && echo "ok: $name(1) has all $(wc -w <<<"$options") options of $(basename "$program") --help"
    [ $missing -eq 0 ] || failed=1
done
exit $failed
