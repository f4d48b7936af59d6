#!/bin/sh
# Checks that scripts/build.sh configures a new build folder once, applies options
# given later (as arguments or in RUVALO_CMAKE_ARGS) to an existing build folder's
# cache, and does not configure again when no options are given.
# It runs copies of build.sh and deps.sh in a small stand-in project (no packages).
# Usage: tests/install/check-build-options.sh
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The steps run in a pipeline's subshell: failures are counted in a file.
fail() { echo "FAIL: $*" >&2; echo x >>"$work/failures"; }

proj=$work/proj
mkdir -p "$proj/scripts"
cp "$top/scripts/build.sh" "$top/scripts/deps.sh" "$proj/scripts/"
echo "# nothing to install" >"$proj/scripts/packages.txt"
cat >"$proj/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.24)
project(BuildOptionsProbe NONE)
option(RUVALO_WERROR "stand-in" OFF)
set(PROBE_NAME "default" CACHE STRING "stand-in")
file(APPEND ${CMAKE_BINARY_DIR}/configure-count "x\n")
add_custom_target(probe ALL COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/built)
CMAKE
build=$work/build

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
configures() { grep -c x "$build/configure-count" 2>/dev/null || echo 0; }

# One step per line, run in order on the same build folder:
# RUVALO_CMAKE_ARGS | arguments | RUVALO_WERROR after | PROBE_NAME after | configure runs after
steps='||OFF|default|1
||OFF|default|1
-DRUVALO_WERROR=ON||ON|default|2
-DRUVALO_WERROR=ON||ON|default|3
|-DPROBE_NAME=argument|ON|argument|4
-DRUVALO_WERROR=OFF|-DPROBE_NAME=both|OFF|both|5
-DRUVALO_WERROR=ON -DPROBE_NAME=two||ON|two|6
||ON|two|6'
n=0
echo "$steps" | while IFS='|' read -r envargs args werror name count; do
    n=$((n + 1))
    rm -f "$build/built"
    # shellcheck disable=SC2086
    if ! RUVALO_BUILD_DIR=$build RUVALO_CMAKE_ARGS=$envargs "$proj/scripts/build.sh" $args >"$work/step$n.log" 2>&1; then
        cat "$work/step$n.log" >&2
        fail "step $n (RUVALO_CMAKE_ARGS='$envargs', arguments '$args'): build.sh failed"
        continue
    fi
    what="step $n (RUVALO_CMAKE_ARGS='$envargs', arguments '$args')"
    got=$(cached RUVALO_WERROR)
    [ "$got" = "$werror" ] || fail "$what: RUVALO_WERROR is '$got', expected $werror"
    got=$(cached PROBE_NAME)
    [ "$got" = "$name" ] || fail "$what: PROBE_NAME is '$got', expected $name"
    got=$(configures)
    [ "$got" = "$count" ] || fail "$what: configured $got time(s) in all, expected $count"
    [ -f "$build/built" ] || fail "$what: did not build"
done
ran=$(find "$work" -name 'step*.log' | wc -l)
[ "$ran" -eq "$(echo "$steps" | wc -l)" ] || fail "only $ran of the steps ran"
failures=0
[ ! -f "$work/failures" ] || failures=$(wc -l <"$work/failures")

if [ "$failures" -ne 0 ]; then
    echo "$failures build option check(s) failed" >&2
    exit 1
fi
echo "All build option checks passed."
