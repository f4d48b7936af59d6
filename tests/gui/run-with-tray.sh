#!/bin/sh
# Runs one test program on a private X server with a notification area:
# Xvfb through xvfb-run, and trayer as the tray host. Without them the test
# still runs (its tray cases then skip themselves).
set -u
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v trayer >/dev/null 2>&1; then
    echo "run-with-tray: xvfb-run or trayer missing; running without a tray" >&2
    exec env QT_QPA_PLATFORM=offscreen "$@"
fi
# No session bus: Qt then uses the XEmbed tray protocol that trayer speaks.
unset DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" sh -c '
    trayer --edge top --align right --widthtype pixel --width 200 \
           --heighttype pixel --height 32 --SetDockType true --expand false >/dev/null 2>&1 &
    tray=$!
    "$@"
    rc=$?
    kill "$tray" 2>/dev/null
    wait "$tray" 2>/dev/null
    exit "$rc"' run-with-tray "$@"
