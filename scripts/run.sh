#!/bin/sh
# Builds the program and starts it. Without a display it starts it on a
# virtual X display with the start-up switch, saves a screenshot of the main
# window and ends it.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVALO_BUILD_DIR:-$top/build}
"$top/scripts/build.sh"
exe="$build/stage/ruvalo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$exe" "$@"
fi
shot=${RUVALO_SCREENSHOT:-$top/ruvalo-screenshot.png}
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running on a virtual X display."
exec xvfb-run -a -s "-screen 0 1280x800x24" "$top/scripts/screenshot.sh" "$exe" "$shot"
