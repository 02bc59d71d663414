#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs
# each in turn for a bounded time, one at a time and at the lowest priority (the
# machine is shared). New inputs that reach new code are merged into the
# committed corpus; any crash, leak or failed property is written to
# fuzz/crashes/<target>/, where the replay test keeps checking it from then on.
#   run-fuzzers.sh BUILD_DIR [SECONDS_EACH] [TARGET...]
set -euo pipefail
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
build_dir=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(line_reader reply_number locale_number control_package settings_file conversation)

cmake -S "$fuzz_dir" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build_dir" -j 2

failed=()
summary=()
for target in "${targets[@]}"; do
    corpus=$fuzz_dir/corpus/$target
    crashes=$fuzz_dir/crashes/$target
    scratch=$build_dir/work-corpus/$target
    mkdir -p "$corpus" "$crashes" "$scratch"
    log=$build_dir/$target.log
    echo "== $target: ${seconds}s"
    status=0
    # The scratch corpus grows freely; only what adds coverage goes back. Every
    # input runs in microseconds; the generous timeout still catches a hang,
    # without mistaking a fuzzer starved of CPU by other work for one.
    nice -n 19 "$build_dir/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=60 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$scratch" "$corpus" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [ $status -ne 0 ]; then
        grep -E 'property does not hold|ERROR|SUMMARY|Test unit written' "$log" >&2 || tail -20 "$log" >&2
        failed+=("$target")
        summary+=("$target: FAILED after ${runs:-?} runs (see $log)")
        continue
    fi
    before=$(find "$corpus" -type f | wc -l)
    nice -n 19 "$build_dir/fuzz_$target" -merge=1 -max_len=4096 "$corpus" "$scratch" \
        >>"$log" 2>&1
    after=$(find "$corpus" -type f | wc -l)
    summary+=("$target: ${runs:-?} runs in ${seconds}s, no failure; corpus $before -> $after inputs")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failing inputs are in $fuzz_dir/crashes/<target>/; fix them and keep them there." >&2
    exit 1
fi
