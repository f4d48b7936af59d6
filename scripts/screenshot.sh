#!/bin/sh
# Starts the program with the start-up switch on the current X display,
# saves a screenshot of its main window to $2 and ends it.
set -eu
exe=$1
shot=$2
"$exe" QUILLMARK &
pid=$!
win=""
for _ in $(seq 1 100); do
    win=$(xdotool search --onlyvisible --name '^Ruvalo 2\.1$' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
if [ -z "$win" ]; then
    echo "The main window did not appear." >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
sleep 0.5
import -window "$win" "$shot"
echo "Screenshot of the main window: $shot"
kill -TERM "$pid"
wait "$pid" || true
