#!/bin/sh
# Configures the sanitizer build folder, build-asan/ (or $RUVALO_ASAN_BUILD_DIR), when it
# is not configured yet: clang 14, AddressSanitizer and UndefinedBehaviorSanitizer, and
# every object instrumented for libFuzzer (-DRUVALO_FUZZ=ON), with the tests and without
# the benchmarks. One build serves both scripts/test-sanitized.sh (the test suite under
# the sanitizers) and scripts/fuzz.sh (the fuzzers). A folder configured otherwise
# (an older gcc one) is configured anew.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_ASAN_BUILD_DIR:-$top/build-asan}
cache="$build/CMakeCache.txt"
if [ -f "$build/build.ninja" ] && grep -q '^RUVALO_FUZZ:BOOL=ON' "$cache" &&
    grep -q '^RUVALO_BUILD_TESTS:BOOL=ON' "$cache"; then
    exit 0
fi
rm -rf "$cache" "$build/CMakeFiles"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DRUVALO_FUZZ=ON -DRUVALO_BUILD_TESTS=ON -DRUVALO_BUILD_BENCH=OFF
