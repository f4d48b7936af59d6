#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang, the
# build scripts/fuzz.sh runs the fuzzers from: see scripts/configure-sanitized.sh) into
# build-asan/ (or $RUVALO_ASAN_BUILD_DIR) and runs the whole test suite under them, the
# replays of every fuzzer's corpus and regressions included. The install and package
# checks are left out: they test packaging, not code, and take long.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_ASAN_BUILD_DIR:-$top/build-asan}

# Leaks are reported at the exit of each process; the suppressions name system
# libraries only (see the file). strict_string_checks stays off: libxkbcommon's
# strndup on unterminated X11 data trips it in every program on xcb. Qt has no
# frame pointers: add fast_unwind_on_malloc=0 for full stacks of a leak.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

"$top/scripts/deps.sh"
RUVALO_ASAN_BUILD_DIR=$build "$top/scripts/configure-sanitized.sh"
cmake --build "$build"
cd "$build"
ctest --output-on-failure --timeout 900 -j2 -E '^(install_per_user_and_prefix|debian_package)$'
