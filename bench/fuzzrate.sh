#!/bin/sh
# Runs per CPU second of each fuzzer, start-up and seed corpus left out: each fuzzer runs
# once over its seeds alone (-runs=0) and once for RUNS runs (or SECONDS of wall time,
# whichever ends first) from a fresh corpus with a fixed seed, both under /usr/bin/time;
# the rate is (runs - seed runs) / (CPU s - CPU s of the seeds alone). CPU time is what a
# shared machine does not inflate. Uses the fuzzers scripts/fuzz.sh builds (build-asan/).
#
# Usage: bench/fuzzrate.sh [RUNS] [fuzzer...]      (RUNS 5000; $FUZZRATE_SECONDS 120)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_FUZZ_BUILD_DIR:-${RUVALO_ASAN_BUILD_DIR:-$top/build-asan}}
runs=5000
case ${1:-} in
'' | *[!0-9]*) ;;
*) runs=$1; shift ;;
esac
seconds=${FUZZRATE_SECONDS:-120}
list="$build/fuzzers.txt"
fuzzers=${*:-$(grep -v '^#' "$list" | cut -d' ' -f1)}
export LC_ALL=C.UTF-8
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints "units cpu-seconds" of one run of the fuzzer with the given flags.
measure() {
    name=$1
    shift
    rm -rf "$scratch/corpus"
    mkdir "$scratch/corpus"
    # shellcheck disable=SC2086
    /usr/bin/time -f '%U %S' -o "$scratch/time" "$build/bin/$name" "$scratch/corpus" $seeds \
        -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -seed=1 \
        -artifact_prefix="$scratch/" -print_final_stats=1 "$@" >"$scratch/log" 2>&1 || {
        echo "$name: failed, see below" >&2
        tail -n 30 "$scratch/log" >&2
        return 1
    }
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log" | tail -n 1)
    echo "$units $(awk '{ print $1 + $2 }' "$scratch/time")"
}

printf '%-22s %8s %8s %10s\n' fuzzer runs cpu-s runs/cpu-s
for name in $fuzzers; do
    entry=$(grep "^$name " "$list")
    max_len=$(echo "$entry" | cut -d' ' -f2)
    seeds=$(echo "$entry" | cut -d' ' -f3-)
    set -- $(measure "$name" -runs=0)
    seed_units=$1 seed_cpu=$2
    set -- $(measure "$name" -runs="$runs" -max_total_time="$seconds")
    awk -v n="$name" -v u="$1" -v c="$2" -v su="$seed_units" -v sc="$seed_cpu" 'BEGIN {
        r = u - su; t = c - sc
        printf "%-22s %8d %8.2f %10s\n", n, r, t, (t > 0 ? sprintf("%d", r / t) : "?") }'
done
