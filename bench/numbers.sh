#!/bin/sh
# The batch answer's benchmark: generates N mixed numbers (registry mobiles,
# towns, foreign, local, garbage; bench/gen.cpp "numbers"), then times
# "ruvalo --number - --json" over them beside "LC_ALL=C sort" of the same
# file, side by side in one run, with each one's peak memory; and the median
# of single "ruvalo --number" calls (Russian and foreign).
#
#   bench/numbers.sh [N]      (default 1000000)
#
# Environment: RUVALO_BUILD_DIR (default build/), RUVALO_BENCH_DIR (default
# $RUVALO_BUILD_DIR/bench-data), RUNS (timed runs per command, default 5),
# CALLS (single calls timed, default 21).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_BUILD_DIR:-$top/build}
work=${RUVALO_BENCH_DIR:-$build/bench-data}
count=${1:-1000000}
runs=${RUNS:-5}
calls=${CALLS:-21}

cmake --build "$build" --target ruvalo_gen ruvalo >/dev/null
gen=$build/bin/ruvalo_gen
ruvalo=$build/stage/ruvalo
mkdir -p "$work"
numbers=$work/numbers.txt
if [ "$(cat "$work/numbers-count" 2>/dev/null)" != "$count" ]; then
    echo "Generating $count numbers"
    "$gen" numbers "$count" "$numbers"
    echo "$count" >"$work/numbers-count"
fi
# The shipped registry alone: no user copies from this machine.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall seconds, peak kilobytes and user+system seconds of one command, its
# output thrown away (the CPU seconds say more on a busy shared machine).
# -q: the batch exits with 2 (the garbage lines), and time's line saying so
# must not come before the figures (it made every median half the time).
measure() { /usr/bin/time -q -f '%e %M %U %S' -o "$work/time.out" "$@" >/dev/null 2>"$work/stderr.out" || true; cat "$work/time.out"; }

: >"$work/sort.times"
: >"$work/ruvalo.times"
i=0
while [ $i -lt "$runs" ]; do
    LC_ALL=C measure sort "$numbers" >>"$work/sort.times"
    measure sh -c '"$0" --number - --json <"$1"' "$ruvalo" "$numbers" >>"$work/ruvalo.times"
    i=$((i + 1))
done
sort_s=$(cut -d' ' -f1 "$work/sort.times" | median)
ruvalo_s=$(cut -d' ' -f1 "$work/ruvalo.times" | median)
sort_kb=$(cut -d' ' -f2 "$work/sort.times" | sort -n | tail -n 1)
ruvalo_kb=$(cut -d' ' -f2 "$work/ruvalo.times" | sort -n | tail -n 1)
sort_cpu=$(awk '{ print $3 + $4 }' "$work/sort.times" | median)
ruvalo_cpu=$(awk '{ print $3 + $4 }' "$work/ruvalo.times" | median)
lines_out=$("$ruvalo" --number - --json <"$numbers" | wc -l)

one_call() {
    : >"$work/call.times"
    j=0
    while [ $j -lt "$calls" ]; do
        /usr/bin/time -q -f '%e %M' -o "$work/time.out" "$ruvalo" --number "$1" >/dev/null || true
        cat "$work/time.out" >>"$work/call.times"
        j=$((j + 1))
    done
    printf '%s ms, %s KB' "$(cut -d' ' -f1 "$work/call.times" | median | awk '{ print $1 * 1000 }')" \
        "$(cut -d' ' -f2 "$work/call.times" | sort -n | tail -n 1)"
}

echo "numbers: $count lines, $(stat -c %s "$numbers") bytes; $lines_out JSON lines out; $runs runs, medians"
printf '%-28s %8s s wall %8s s CPU %6s MB peak\n' "LC_ALL=C sort" "$sort_s" "$sort_cpu" "$((sort_kb / 1024))"
printf '%-28s %8s s wall %8s s CPU %6s MB peak\n' "ruvalo --number - --json" "$ruvalo_s" "$ruvalo_cpu" "$((ruvalo_kb / 1024))"
echo "ratio ruvalo / sort: $(echo "$ruvalo_s $sort_s" | awk '{ printf "%.2f", $1 / $2 }') wall, $(echo "$ruvalo_cpu $sort_cpu" | awk '{ printf "%.2f", $1 / $2 }') CPU"
echo "one call, Russian mobile: $(one_call '+7 912 345-67-89')"
echo "one call, New York:       $(one_call '+1 212 555 0123')"
