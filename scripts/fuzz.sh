#!/bin/sh
# Builds the libFuzzer fuzzers with clang into build-fuzz/ (or $RUVALO_FUZZ_BUILD_DIR)
# and runs each for the given number of seconds (default 60), starting from its seed
# corpus in fuzz/corpus/. Fails on any finding; the failing input is kept in
# build-fuzz/findings/<fuzzer>/ and belongs in fuzz/regressions/<fuzzer>/ once fixed.
# Usage: scripts/fuzz.sh [seconds-per-fuzzer] [fuzzer...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
fuzzers=${*:-fuzz_directoryfile fuzz_views fuzz_settings fuzz_chm fuzz_helppage fuzz_phonenumber fuzz_registry fuzz_registryupdate fuzz_collation}

"$top/scripts/deps.sh"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 -DRUVALO_FUZZ=ON -DRUVALO_BUILD_TESTS=OFF -DRUVALO_BUILD_BENCH=OFF
fi
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $fuzzers

export LC_ALL=C.UTF-8
# Leaks count as findings; the fuzzers link nothing that loads plugins.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The same system-library suppressions as the sanitizer build (fontconfig for the help page fuzzer).
export LSAN_OPTIONS="suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0"

# Longest input per fuzzer: the help file seed is about 20 KB.
max_len() {
    case $1 in
    fuzz_chm) echo 65536 ;;
    *) echo 16384 ;;
    esac
}

failed=""
summary=""
for name in $fuzzers; do
    work="$build/corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$work" "$findings"
    log="$build/$name.log"
    echo "== $name: $seconds s"
    # New inputs go into the work corpus in the build folder; the seeds stay as they are.
    set -- "$work" "$top/fuzz/corpus/$name"
    # The shipped help pages are seeds of the page fuzzer too.
    [ "$name" != fuzz_helppage ] || set -- "$@" "$top/shipped/help"
    if "$build/bin/$name" "$@" \
        -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
        status=ok
    else
        status=FAILED
        failed="$failed $name"
        tail -n 60 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    line="$name: $status, ${runs:-?} runs in ${secs:-?} s, corpus $(ls "$work" | wc -l) files"
    echo "$line"
    summary="$summary$line
"
done
echo "== fuzzing summary"
printf '%s' "$summary"
if [ -n "$failed" ]; then
    echo "Findings in:$failed (inputs in $build/findings/)" >&2
    exit 1
fi
