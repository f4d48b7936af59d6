#!/bin/sh
# Runs an AT-SPI check on a private X server with its own session bus, from
# which the accessibility bus and its registry start on demand.
# Usage: run-with-atspi.sh SCRIPT PROGRAM. Exits 77 (skipped) when a piece of
# the accessibility stack is missing, saying which. XVFB_ERR names a file for
# the X server's messages. -noreset: the bus launcher's short X connection would
# otherwise reset the server just as the program connects.
set -u
skip() {
    echo "SKIP: $1 (Debian: apt-get install xvfb xauth dbus-daemon at-spi2-core python3-pyatspi)" >&2
    exit 77
}
command -v xvfb-run >/dev/null 2>&1 || skip "xvfb-run missing"
command -v dbus-run-session >/dev/null 2>&1 || skip "dbus-run-session missing"
# The Debian Python, which has the bindings, before any other on the PATH.
python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import pyatspi' >/dev/null 2>&1; then
        python=$candidate
        break
    fi
done
[ -n "$python" ] || skip "no python3 with pyatspi"
[ -x /usr/libexec/at-spi-bus-launcher ] || command -v at-spi-bus-launcher >/dev/null 2>&1 \
    || skip "at-spi-bus-launcher missing"
exec xvfb-run -a -e "${XVFB_ERR:-/dev/null}" -s "-screen 0 1280x800x24 -nolisten tcp -noreset" dbus-run-session -- "$python" "$@"
