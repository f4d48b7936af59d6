#!/bin/sh
# Installs the built tree into a temporary prefix and runs a test program on a
# private session bus that finds the installed D-Bus .service file, so that
# the search provider is started the way a desktop starts it: on demand.
# Usage: run-on-session-bus.sh BUILD_DIR TEST_PROGRAM [ARGS...]
set -eu
build=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    exit 1
}
mkdir -p "$work/data" "$work/run"
chmod 700 "$work/run"
# The session bus looks for .service files in $XDG_DATA_DIRS/dbus-1/services.
export XDG_DATA_DIRS="$work/prefix/share"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run"
export RUVALO_TEST_PREFIX="$work/prefix"
# Opening a result starts the program's window side, which needs no screen here.
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- "$@"
