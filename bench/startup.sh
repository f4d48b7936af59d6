#!/bin/sh
# The start-up ratio alone: the empty Qt window program and `ruvalo QUILLMARK`
# with the shipped files, started in turns so that a busier moment of the
# machine falls on both, each timed from process start to the X server's
# MapNotify of its window by ruvalo_startwatch.
#
#   bench/startup.sh [PAIRS]          (also: bench/run.sh startup [PAIRS])
#
# Prints the medians and ranges of the wall time and of the CPU time (user +
# system of all threads up to the map) and the ratios. Runs under one xvfb-run
# when there is no display. Environment: RUVALO_BUILD_DIR (default build/),
# RUVALO_BENCH_DIR (results, default $RUVALO_BUILD_DIR/bench-data),
# RUVALO_STAGE (the program folder, default $RUVALO_BUILD_DIR/stage),
# START_RUNS (pairs, default 9; PAIRS wins); RUVALO_STARTUP_BIG (a second
# program folder, started BIG_RUNS times (5) after the pairs into starts.big:
# bench/run.sh's generated town file).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_BUILD_DIR:-$top/build}
work=${RUVALO_BENCH_DIR:-$build/bench-data}
stage=${RUVALO_STAGE:-$build/stage}
pairs=${1:-${START_RUNS:-9}}
bin=$build/bin

if [ -z "${DISPLAY:-}" ]; then
    [ -n "${RUVALO_STARTUP_BUILT:-}" ] || cmake --build "$build" --target ruvalo ruvalo_emptywindow ruvalo_startwatch >&2
    # One X server for every run (-noreset: it would reset, and refuse
    # connections for a moment, whenever its last client leaves); a window
    # manager is not needed.
    RUVALO_STARTUP_BUILT=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$pairs"
fi
[ -n "${RUVALO_STARTUP_BUILT:-}" ] || cmake --build "$build" --target ruvalo ruvalo_emptywindow ruvalo_startwatch >&2

# The Russian locale, as bench/run.sh gives the program (Qt and ICU take it
# from LC_ALL; the C library's copy is built into the work folder by run.sh
# where the system has none).
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' && [ -d "$work/locale/ru_RU.UTF-8" ]; then
    LOCPATH=$work/locale
    export LOCPATH
fi
ru=ru_RU.UTF-8
# A copy of the program folder: the program may write its settings beside itself.
mkdir -p "$work"
rm -rf "$work/stage-shipped"
cp -r "$stage" "$work/stage-shipped"

watch() {
    env LC_ALL=$ru "$bin/ruvalo_startwatch" "$@" 2>>"$work/gui-run.log" || echo failed
}
: >"$work/starts.empty"
: >"$work/starts.shipped"
i=0
while [ "$i" -lt "$pairs" ]; do
    watch "Empty window" "$bin/ruvalo_emptywindow" >>"$work/starts.empty"
    watch "Ruvalo 2.1" "$work/stage-shipped/ruvalo" QUILLMARK >>"$work/starts.shipped"
    i=$((i + 1))
done
: >"$work/starts.big"
if [ -n "${RUVALO_STARTUP_BIG:-}" ]; then
    i=0
    while [ "$i" -lt "${BIG_RUNS:-5}" ]; do
        watch "Ruvalo 2.1" "$RUVALO_STARTUP_BIG/ruvalo" QUILLMARK >>"$work/starts.big"
        i=$((i + 1))
    done
fi

# column 1: wall ms, 2: CPU ms
stat() {
    grep -v failed "$work/starts.$1" | awk -v c="$2" '{ print $c }' | sort -n | awk '
        { v[NR] = $1 }
        END {
            if (NR == 0) { print "- - -"; exit }
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.0f %.0f %.0f\n", m, v[1], v[NR]
        }'
}
set -- $(stat empty 1) $(stat shipped 1) $(stat empty 2) $(stat shipped 2)
ewall=$1 ewlo=$2 ewhi=$3 swall=$4 swlo=$5 swhi=$6
ecpu=$7 eclo=$8 echi=$9 scpu=${10} sclo=${11} schi=${12}
ratio() { awk -v a="$1" -v b="$2" -v t="${3:-}" 'BEGIN { if (b == 0 || a == "-") { print "-"; exit } r = a / b; printf "%.2fx", r; if (t != "") printf " (target <= %sx) %s", t, (r <= t ? "met" : "MISSED"); print "" }'; }
{
    echo "Start-up, $(date -u '+%F %H:%M') UTC, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "$pairs interleaved pairs, start to MapNotify of the window; medians (range) in ms;"
    echo "CPU = user + system of all the program's threads up to the map"
    printf '%-34s %16s %16s\n' "" "wall" "CPU"
    printf '%-34s %16s %16s\n' "empty Qt window program" "$ewall ($ewlo-$ewhi)" "$ecpu ($eclo-$echi)"
    printf '%-34s %16s %16s\n' "ruvalo QUILLMARK, shipped files" "$swall ($swlo-$swhi)" "$scpu ($sclo-$schi)"
    echo "start / empty window, wall: $(ratio "$swall" "$ewall" 2)"
    echo "start / empty window, CPU:  $(ratio "$scpu" "$ecpu")"
} | tee "$work/startup.txt"
