#!/bin/sh
# The numbering registry's benchmark: generates the four registry files
# (450,000 ranges, about 60 MB, as the real registry has), then times reading
# and indexing them beside sort over the same files, side by side in one run,
# with the peak memory and the median of 10,000 lookups.
#
#   bench/registry.sh [ROWS] [NUMBER...]      (default 450000)
#
# Environment: RUVALO_BUILD_DIR (default build/), RUVALO_BENCH_DIR (default
# $RUVALO_BUILD_DIR/bench-data), RUNS (timed runs per command, default 5).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_BUILD_DIR:-$top/build}
work=${RUVALO_BENCH_DIR:-$build/bench-data}
rows=${1:-450000}
[ $# -gt 0 ] && shift
numbers=${*:-"+7 912 345-67-89|8 (342) 212-34-56|8 495 123-45-67|+7 800 555-35-35"}
runs=${RUNS:-5}

cmake --build "$build" --target ruvalo_gen ruvalo_bench >/dev/null
bin=$build/bin
dir=$work/registry
mkdir -p "$dir"
if [ "$(cat "$dir/rows" 2>/dev/null)" != "$rows" ]; then
    echo "Generating $rows registry rows"
    "$bin/ruvalo_gen" registry "$rows" "$dir"
    echo "$rows" >"$dir/rows"
fi
files="$dir/ABC-3xx.csv $dir/ABC-4xx.csv $dir/ABC-8xx.csv $dir/DEF-9xx.csv"
# shellcheck disable=SC2086
size=$(cat $files | wc -c)

# The numbers as separate arguments.
set --
oldifs=$IFS
IFS='|'
for n in $numbers; do set -- "$@" "$n"; done
IFS=$oldifs

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall time of loading and indexing beside sort, side by side in one run:
# each round runs both, so a busy machine slows both alike.
: >"$work/reg.load"
: >"$work/reg.sort"
: >"$work/reg.loadcpu"
: >"$work/reg.sortcpu"
: >"$work/reg.rss"
: >"$work/reg.phases"
i=0
while [ $i -lt "$runs" ]; do
    /usr/bin/time -f "%e %M %U %S" -o "$work/t" "$bin/ruvalo_bench" lookup "$dir" "$@" >"$work/reg.out"
    awk '{ printf "%.0f\n", $1 * 1000 }' "$work/t" >>"$work/reg.load"
    awk '{ print $2 }' "$work/t" >>"$work/reg.rss"
    awk '{ printf "%.0f\n", ($3 + $4) * 1000 }' "$work/t" >>"$work/reg.loadcpu"
    tail -n 1 "$work/reg.out" >>"$work/reg.phases"
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %U %S" -o "$work/t" env LC_ALL=C sort -t';' -k1,1n -k2,2n -o /dev/null $files
    awk '{ printf "%.0f\n", $1 * 1000 }' "$work/t" >>"$work/reg.sort"
    awk '{ printf "%.0f\n", ($2 + $3) * 1000 }' "$work/t" >>"$work/reg.sortcpu"
    i=$((i + 1))
done
phase() { sed -n 's/.* '"$1"'=\([0-9.]*\).*/\1/p' "$work/reg.phases" | median; }
load=$(median <"$work/reg.load")
sortc=$(median <"$work/reg.sort")
loadcpu=$(median <"$work/reg.loadcpu")
sortcpu=$(median <"$work/reg.sortcpu")
phases=$(awk -v l="$(phase load)" -v i="$(phase index)" 'BEGIN { print l + i }')
rss=$(sort -n "$work/reg.rss" | tail -n 1)
check() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { r = a / b; printf "%.2fx (target <= %sx) %s", r, t, (r <= t ? "met" : "MISSED") }'; }
{
    echo
    echo "Registry benchmark, $(date -u +%F), $(nproc) cores, load average $(cut -d" " -f1-3 /proc/loadavg):"
    echo "$rows rows in four files, $size bytes, $runs runs, medians"
    grep -v '^phases:' "$work/reg.out"
    echo
    printf '%-52s %10s\n' "measure" "median"
    printf '%-52s %10s\n' "ruvalo_bench lookup, whole process (ms)" "$load"
    printf '%-52s %10s\n' "  its CPU time, user + system (ms)" "$loadcpu"
    printf '%-52s %10s\n' "  phase load: read and parse the four files (ms)" "$(phase load)"
    printf '%-52s %10s\n' "  phase index: sort the ranges (ms)" "$(phase index)"
    printf '%-52s %10s\n' "  one lookup, median of 10,000 (us)" "$(phase lookup)"
    printf '%-52s %10s\n' "LC_ALL=C sort -t';' -k1,1n -k2,2n (ms)" "$sortc"
    printf '%-52s %10s\n' "  its CPU time, user + system (ms)" "$sortcpu"
    printf '%-52s %10s\n' "peak RSS of ruvalo_bench lookup (KB)" "$rss"
    echo
    # The whole process is the measure: it also starts Qt and answers
    # 10,000 lookups. The phases alone and the CPU times are shown beside it
    # for a busy machine, where wall times are shares of a core.
    echo "RATIO load+index (whole process) / sort, wall: $(check "$load" "$sortc" 1.0)"
    echo "      load+index phases only / sort, wall:     $(check "$phases" "$sortc" 1.0)"
    echo "      whole process / sort, CPU:               $(check "$loadcpu" "$sortcpu" 1.0)"
    echo "peak memory / file size:                       $(check "$(awk -v r="$rss" 'BEGIN { print r * 1024 }')" "$size" 2) ($rss KB)"
    echo "one lookup (us) / 50 us:                       $(check "$(phase lookup)" 50 1)"
} | tee "$work/registry-results.txt"
