#!/bin/sh
# Generates the benchmark files, builds what the benchmarks need, runs the
# engine beside the command-line anchors on the same lines and prints a table.
#
#   bench/run.sh [LINES] [QUERY]      (defaults: 1000000 and "пос. н", ~0.9 % of lines)
#   bench/run.sh startup [PAIRS]      only the start-up ratio (bench/startup.sh), a few seconds
#
# Environment: RUVALO_BUILD_DIR (default build/), RUVALO_BENCH_DIR (where the
# generated files and results go, default $RUVALO_BUILD_DIR/bench-data),
# RUNS (timed runs per command, default 5), START_RUNS (interleaved start-up
# pairs of the empty window and the program, default 9).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = startup ]; then
    shift
    exec "$top/bench/startup.sh" "$@"
fi
build=${RUVALO_BUILD_DIR:-$top/build}
work=${RUVALO_BENCH_DIR:-$build/bench-data}
lines=${1:-1000000}
query=${2:-"пос. н"}
runs=${RUNS:-5}

"$top/scripts/deps.sh"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target ruvalo_gen ruvalo_bench
bin=$build/bin
mkdir -p "$work"

# The Russian UTF-8 locale for the anchors: the system's if present, else
# built into the work folder (no root needed).
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    if [ "$(id -u)" -eq 0 ]; then
        localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
    else
        [ -d "$work/locale/ru_RU.UTF-8" ] || { mkdir -p "$work/locale" && localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8"; }
        LOCPATH=$work/locale
        export LOCPATH
    fi
fi
ru=ru_RU.UTF-8
# The anchors are worthless in the C locale (grep -i would not fold Cyrillic).
if [ "$(LC_ALL=$ru locale charmap 2>/dev/null)" != UTF-8 ]; then
    echo "The $ru locale does not work here" >&2
    exit 1
fi

# The same lines twice: Windows-1251 with CR LF for the program, UTF-8 with
# LF for sort and grep.
town=$work/town.txt
utf8=$work/town-utf8.txt
if [ ! -f "$town" ] || [ "$(cat "$work/lines" 2>/dev/null)" != "$lines" ]; then
    echo "Generating $lines lines"
    "$bin/ruvalo_gen" town "$lines" "$town"
    "$bin/ruvalo_gen" town "$lines" "$utf8" --utf8
    echo "$lines" >"$work/lines"
fi
size=$(stat -c %s "$town")
matches=$(LC_ALL=$ru grep -ciF -e "$query" "$utf8")

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall times, side by side in one run.
csv=$work/wall.csv
if command -v hyperfine >/dev/null; then
    hyperfine -N --output=pipe --warmup 1 --runs "$runs" --export-csv "$csv" --style basic \
        -n load "env LC_ALL=$ru $bin/ruvalo_bench load $town" \
        -n load-towns "env LC_ALL=$ru $bin/ruvalo_bench load-towns $town" \
        -n sort-ru "env LC_ALL=$ru sort -f -u -o /dev/null $utf8" \
        -n sort-c "env LC_ALL=C sort -u -o /dev/null $utf8" \
        -n grep-ru "env LC_ALL=$ru grep -ciF -e '$query' $utf8" >&2
    wall() { awk -F, -v n="$1" '$1 == n { printf "%.0f", $4 * 1000 }' "$csv"; }
    cpu() { awk -F, -v n="$1" '$1 == n { printf "%.0f", ($5 + $6) * 1000 }' "$csv"; }
else
    # Without hyperfine: repeat each command and take the median.
    wallrun() {
        name=$1
        shift
        i=0
        while [ $i -lt "$runs" ]; do
            # Through a pipe: grep stops at the first match when it writes to /dev/null.
            /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" | cat >/dev/null
            cat "$work/t"
            i=$((i + 1))
        done >"$work/times.$name"
        awk '{ printf "%.0f\n", $1 * 1000 }' "$work/times.$name" | median >"$work/wall.$name"
        awk '{ printf "%.0f\n", ($2 + $3) * 1000 }' "$work/times.$name" | median >"$work/cpu.$name"
    }
    wallrun load env LC_ALL=$ru "$bin/ruvalo_bench" load "$town"
    wallrun load-towns env LC_ALL=$ru "$bin/ruvalo_bench" load-towns "$town"
    wallrun sort-ru env LC_ALL=$ru sort -f -u -o /dev/null "$utf8"
    wallrun sort-c env LC_ALL=C sort -u -o /dev/null "$utf8"
    wallrun grep-ru env LC_ALL=$ru grep -ciF -e "$query" "$utf8"
    wall() { cat "$work/wall.$1"; }
    cpu() { cat "$work/cpu.$1"; }
fi

# Phases (median of the runs) and peak memory of the load (largest of the runs).
phase() { sed -n 's/.* '"$2"'=\([0-9]*\).*/\1/p' "$work/phases.$1" | median; }
: >"$work/phases.load"
: >"$work/phases.search"
: >"$work/rss"
i=0
while [ $i -lt "$runs" ]; do
    LC_ALL=$ru /usr/bin/time -f %M -o "$work/t" "$bin/ruvalo_bench" load "$town" | tail -n 1 >>"$work/phases.load"
    cat "$work/t" >>"$work/rss"
    LC_ALL=$ru "$bin/ruvalo_bench" search-town "$town" "$query" >"$work/search.out"
    tail -n 1 "$work/search.out" >>"$work/phases.search"
    i=$((i + 1))
done
# The four shipped files as the program loads them at start-up (the
# small-file path), each in a fresh process.
stage=${RUVALO_STAGE:-$build/stage}
: >"$work/loadall"
if [ -f "$stage/town.txt" ]; then
    i=0
    while [ $i -lt "$runs" ]; do
        LC_ALL=$ru "$bin/ruvalo_bench" load-all "$stage" | sed -n 's/^load-all: //p' >>"$work/loadall"
        i=$((i + 1))
    done
fi
loadall() { sed -n 's/.*'"$1"'=\([0-9.]*\).*/\1/p' "$work/loadall" | median; }

# Start-up and full reload of the program itself, when it is built: from
# process start to the main window mapped, with the shipped files and with
# the generated town file, beside the empty Qt window program (bench/startup.sh,
# under one xvfb-run when there is no display). A copy of the program folder is used, since the
# program may write its settings beside itself.
cmake --build "$build" --target ruvalo ruvalo_emptywindow ruvalo_startwatch >"$work/gui-build.log" 2>&1 || true
gui=no
if [ -x "$stage/ruvalo" ] && [ -x "$bin/ruvalo_startwatch" ] && [ -x "$bin/ruvalo_emptywindow" ]; then
    gui=yes
    for name in shipped big; do
        rm -rf "$work/stage-$name"
        cp -r "$stage" "$work/stage-$name"
    done
    cp "$town" "$work/stage-big/town.txt"
    # The start-up ratio, the figure to watch: the program and the empty
    # window in turns, so that a busier moment of the machine falls on both;
    # then the program with the generated town file, under the same X server.
    startruns=${START_RUNS:-9}
    RUVALO_BUILD_DIR=$build RUVALO_BENCH_DIR=$work RUVALO_STAGE=$stage RUVALO_STARTUP_BUILT=1 \
        RUVALO_STARTUP_BIG=$work/stage-big BIG_RUNS=$runs "$top/bench/startup.sh" "$startruns" >/dev/null
    for name in empty shipped big; do
        grep -v failed "$work/starts.$name" | median >"$work/start.$name"
    done
fi
records=$(LC_ALL=$ru "$bin/ruvalo_bench" load "$town" | sed -n 's/^records: //p')
entries=$(sed -n 's/^entries: //p' "$work/search.out")
rss=$(sort -n "$work/rss" | tail -n 1)
read_ms=$(phase load read)
sort_ms=$(phase load sort)
search_ms=$(phase search search)
build_ms=$(phase search build)

load=$(wall load)
loadtowns=$(wall load-towns)
sortru=$(wall sort-ru)
sortc=$(wall sort-c)
grep=$(wall grep-ru)

check() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { r = a / b; printf "%.2fx (target <= %sx) %s", r, t, (r <= t ? "met" : "MISSED") }'; }

report() {
    echo
    echo "Ruvalo benchmarks, $(date -u +%F), $(nproc) cores, load average $(cut -d" " -f1-3 /proc/loadavg):"
    echo "$lines lines, $size bytes (Windows-1251), query \"$query\": $matches lines, $runs runs, medians"
    echo "records after load: $records; entries found: $entries"
    echo
    row() { printf '%-44s %10s %10s\n' "$1" "$2" "${3:-}"; }
    row "measure (median ms)" "wall" "cpu"
    row "ruvalo_bench load" "$load" "$(cpu load)"
    row "ruvalo_bench load-towns (LoadTowns itself)" "$loadtowns" "$(cpu load-towns)"
    row "  phase read" "$read_ms"
    row "  phase sort" "$sort_ms"
    row "LC_ALL=ru_RU.UTF-8 sort -f -u" "$sortru" "$(cpu sort-ru)"
    row "LC_ALL=C sort -u" "$sortc" "$(cpu sort-c)"
    row "search-town phase search" "$search_ms"
    row "search-town phase build" "$build_ms"
    row "LC_ALL=ru_RU.UTF-8 grep -ciF" "$grep" "$(cpu grep-ru)"
    row "load peak RSS (KB)" "$rss"
    row "shipped files: opening the collator" "$(loadall collator)"
    row "shipped files: the four loaders" "$(loadall loads)"
    row "shipped files: a reload" "$(loadall reload)"
    echo
    echo "load / sort -f -u (ru):        $(check "$load" "$sortru" 0.25)"
    echo "load / sort -u (C):            $(check "$load" "$sortc" 1.5)"
    echo "search+build / grep -ciF (ru): $(check "$(awk -v a="$search_ms" -v b="$build_ms" 'BEGIN { print a + b }')" "$grep" 1)"
    echo "load peak memory / file size:  $(check "$(awk -v r="$rss" 'BEGIN { print r * 1024 }')" "$size" 4) ($rss KB)"
    echo "shipped files, four loaders:   $(awk -v a="$(loadall loads)" 'BEGIN { printf "%.2f ms (target <= 5 ms) %s", a, (a <= 5 ? "met" : "MISSED") }')"
    if [ "$gui" = yes ]; then
        empty=$(cat "$work/start.empty")
        shipped=$(cat "$work/start.shipped")
        big=$(cat "$work/start.big")
        reload=$(awk -v a="$big" -v b="$shipped" 'BEGIN { print a - b }')
        echo
        spread() { grep -v failed "$work/starts.$1" | sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%s-%s", v[1], v[NR] }'; }
        row "start to map of the main window (median ms)" "wall" "range"
        row "empty Qt window program" "$empty" "$(spread empty)"
        row "ruvalo QUILLMARK, shipped files" "$shipped" "$(spread shipped)"
        row "ruvalo QUILLMARK, generated town.txt" "$big"
        row "  full reload of the big file (difference)" "$reload"
        echo
        echo "start / empty window ($startruns interleaved pairs): $(check "$shipped" "$empty" 2)"
        echo "full reload / load:            $(check "$reload" "$load" 1.5)"
        echo
        cat "$work/startup.txt"
    else
        echo
        echo "The program is not built here: no start-up figures (see $work/gui-build.log)."
    fi
}
report | tee "$work/results.txt"

# The numbering registry: loading, indexing and lookup beside sort.
RUVALO_BUILD_DIR=$build RUVALO_BENCH_DIR=$work RUNS=$runs "$top/bench/registry.sh"
