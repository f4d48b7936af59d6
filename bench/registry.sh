#!/bin/sh
# The numbering registry's benchmark: generates the four registry files
# (450,000 ranges, about 60 MB, as the real registry has), then times reading
# and indexing them beside sort over the same files, side by side in one run,
# with the peak memory and the median of 10,000 lookups. Then single
# "ruvalo --number" calls, in turns: with the shipped file alone, with the
# four files as the user's copies and their index (registry.idx) in place,
# and with the index removed before each call (the call that writes it).
#
#   bench/registry.sh [ROWS] [NUMBER...]      (default 450000)
#
# Environment: RUVALO_BUILD_DIR (default build/), RUVALO_BENCH_DIR (default
# $RUVALO_BUILD_DIR/bench-data), RUNS (timed runs per command, default 5),
# CALLS (single calls timed of each kind, default 21).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_BUILD_DIR:-$top/build}
work=${RUVALO_BENCH_DIR:-$build/bench-data}
rows=${1:-450000}
[ $# -gt 0 ] && shift
numbers=${*:-"+7 912 345-67-89|8 (342) 212-34-56|8 495 123-45-67|+7 800 555-35-35"}
runs=${RUNS:-5}
calls=${CALLS:-21}
call_number='+7 912 345-67-89'

cmake --build "$build" --target ruvalo_gen ruvalo_bench ruvalo >/dev/null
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

# Single calls side by side: each round runs one of each kind. The user's
# copies are hard links to the generated files in a data folder of their own.
homes=$work/call-homes
rm -rf "$homes"
mkdir -p "$homes/shipped" "$homes/full/ruvalo/registry"
# shellcheck disable=SC2086
ln $files "$homes/full/ruvalo/registry/" 2>/dev/null || cp $files "$homes/full/ruvalo/registry/"
# Each call's own wall time, CPU time (user + system, to the microsecond:
# /usr/bin/time gives hundredths) and peak RSS, from wait4(2).
python3 - "$build/stage/ruvalo" "$call_number" "$homes" "$calls" "$runs" "$rows" <<'PYTHON' | tee -a "$work/registry-results.txt"
import os, statistics, subprocess, sys, time
ruvalo, number, homes, calls, runs, rows = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
index = os.path.join(homes, "full/ruvalo/registry/registry.idx")

def call(home):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(homes, home))
    start = time.perf_counter()
    child = subprocess.Popen([ruvalo, "--number", number], env=env, stdout=subprocess.PIPE)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = status
    if "Мобильный: ".encode() not in out:
        sys.exit("registry.sh: no registry answer from " + home)
    return wall * 1000, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss

call("full")  # writes the index
if not os.path.exists(index):
    sys.exit("registry.sh: no index written")
kinds = {"shipped": [], "full": [], "rebuild": []}
for _ in range(calls):
    kinds["shipped"].append(call("shipped"))
    kinds["full"].append(call("full"))
for _ in range(runs):
    os.remove(index)
    kinds["rebuild"].append(call("full"))

def row(name, samples):
    wall = statistics.median(s[0] for s in samples)
    cpu = statistics.median(s[1] for s in samples)
    peak = max(s[2] for s in samples)
    print(f"{name:<44} {wall:8.1f} {cpu:8.1f} {peak:10d}")
    return wall, cpu

load = " ".join(open("/proc/loadavg").read().split()[:3])
print()
print(f"One call, ruvalo --number '{number}', {time.strftime('%Y-%m-%d %H:%M', time.gmtime())} UTC, load average {load}:")
print(f"{calls} calls of each in turns ({runs} of the rebuild), medians; index {os.path.getsize(index)} bytes")
print(f"{'registry':<44} {'wall ms':>8} {'CPU ms':>8} {'peak KB':>10}")
shipped = row("shipped file alone", kinds["shipped"])
full = row(f"{rows} rows, index in place", kinds["full"])
row(f"{rows} rows, index written by the call", kinds["rebuild"])
for what, i in (("wall", 0), ("CPU ", 1)):
    ratio = full[i] / shipped[i]
    print(f"RATIO full registry / shipped file, {what}: {ratio:.2f}x (target <= 1.5x) {'met' if ratio <= 1.5 else 'MISSED'}")
PYTHON
rm -rf "$homes"
