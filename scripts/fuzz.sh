#!/bin/sh
# Builds the libFuzzer fuzzers with clang into the sanitizer build folder (the one
# scripts/test-sanitized.sh uses, build-asan/ or $RUVALO_ASAN_BUILD_DIR) and runs each
# for the given number of seconds, two at a time, starting from its seed corpus in
# fuzz/corpus/. Fails on any finding; the failing input is kept in
# <build>/findings/<fuzzer>/ and belongs in fuzz/regressions/<fuzzer>/ once fixed.
# The fuzzers are the ones fuzz/CMakeLists.txt lists (<build>/fuzzers.txt).
#
# Usage: scripts/fuzz.sh [--long] [seconds-per-fuzzer] [fuzzer...]
#   default      30 s each: the short run CI makes every time (the seed corpora and
#                every kept regression are replayed by ctest in every build besides)
#   --long       an hour each unless seconds are given: the runs that find things;
#                the corpus they grow stays in <build>/corpus/<fuzzer>/
# $RUVALO_FUZZ_JOBS fuzzers run at a time (2).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_FUZZ_BUILD_DIR:-${RUVALO_ASAN_BUILD_DIR:-$top/build-asan}}
jobs=${RUVALO_FUZZ_JOBS:-2}
seconds=30
if [ "${1:-}" = "--long" ]; then
    seconds=3600
    shift
fi
case ${1:-} in
'' | *[!0-9]*) ;;
*) seconds=$1; shift ;;
esac

"$top/scripts/deps.sh"
RUVALO_ASAN_BUILD_DIR=$build "$top/scripts/configure-sanitized.sh"
list="$build/fuzzers.txt"
fuzzers=${*:-$(grep -v '^#' "$list" | cut -d' ' -f1)}
# shellcheck disable=SC2086
cmake --build "$build" --target $fuzzers

export LC_ALL=C.UTF-8
# Leaks count as findings; the fuzzers link nothing that loads plugins.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The same system-library suppressions as the sanitizer build (fontconfig for the help page fuzzer).
export LSAN_OPTIONS="suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0"

# Runs one fuzzer; its last line in <build>/<fuzzer>.summary says how it went.
run_one() {
    name=$1
    entry=$(grep "^$name " "$list") || { echo "$name: not in $list" >"$build/$name.summary"; return 1; }
    max_len=$(echo "$entry" | cut -d' ' -f2)
    seeds=$(echo "$entry" | cut -d' ' -f3-)
    work="$build/corpus/$name"
    findings="$build/findings/$name"
    log="$build/$name.log"
    mkdir -p "$work" "$findings"
    # New inputs go into the work corpus in the build folder; the seeds stay as they are.
    # shellcheck disable=SC2086
    if "$build/bin/$name" "$work" $seeds \
        -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
        status=ok
    else
        status=FAILED
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    rate=""
    [ -n "$runs" ] && [ -n "$secs" ] && [ "$secs" -gt 0 ] && rate=", $((runs / secs)) runs/s"
    echo "$name: $status, ${runs:-?} runs in ${secs:-?} s$rate, corpus $(ls "$work" | wc -l) files" \
        >"$build/$name.summary"
    [ "$status" = ok ]
}

echo "== fuzzing $seconds s each, $jobs at a time"
failed=""
running=""
for name in $fuzzers; do
    run_one "$name" &
    running="$running $!:$name"
    # Wait for the whole group once it is full, so no more than $jobs run at once.
    if [ "$(echo "$running" | wc -w)" -ge "$jobs" ]; then
        for job in $running; do
            wait "${job%%:*}" || failed="$failed ${job#*:}"
            cat "$build/${job#*:}.summary"
        done
        running=""
    fi
done
for job in $running; do
    wait "${job%%:*}" || failed="$failed ${job#*:}"
    cat "$build/${job#*:}.summary"
done

if [ -n "$failed" ]; then
    for name in $failed; do
        echo "== $name (last lines of $build/$name.log)"
        tail -n 60 "$build/$name.log"
    done
    echo "Findings in:$failed (inputs in $build/findings/)" >&2
    exit 1
fi
