#!/bin/sh
# Installs what is missing, configures and builds into build/ (or $RUVALO_BUILD_DIR).
# Extra configure options may come as arguments or in $RUVALO_CMAKE_ARGS (CI: -DRUVALO_WERROR=ON).
# The first build configures; later builds configure again only when options are given,
# so that they reach an existing build folder's cache, and otherwise just build.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_BUILD_DIR:-$top/build}
"$top/scripts/deps.sh"
# shellcheck disable=SC2086 # RUVALO_CMAKE_ARGS holds several options
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${RUVALO_CMAKE_ARGS:-} "$@"
elif [ -n "${RUVALO_CMAKE_ARGS:-}" ] || [ $# -gt 0 ]; then
    cmake -S "$top" -B "$build" ${RUVALO_CMAKE_ARGS:-} "$@"
fi
cmake --build "$build"
