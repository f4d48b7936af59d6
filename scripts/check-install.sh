#!/bin/sh
# Checks `cmake --install` of a built tree: the per-user default (~/.local) in a
# temporary HOME, a reinstall over an edited friends.txt, the uninstall target, a
# temporary /opt-like prefix, and a staged /usr install as the package sees it.
# Usage: scripts/check-install.sh [build-dir]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_file() { [ -f "$1" ] || fail "missing $1"; }
same() { cmp -s "$1" "$2"; }
data="town.txt mobile.txt country.txt friends.txt"

# 1. The default prefix is the user's ~/.local (configure only; no build).
export HOME="$work/home"
mkdir -p "$HOME"
cmake -S "$top" -B "$work/probe" -G Ninja -DRUVALO_BUILD_TESTS=OFF -DRUVALO_BUILD_BENCH=OFF >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$work/probe/CMakeCache.txt")
[ "$prefix" = "$HOME/.local" ] || fail "default prefix is '$prefix', expected $HOME/.local"

# 2. Per-user install.
cmake --install "$build" --prefix "$prefix" >"$work/install1.log"
prog="$prefix/lib/ruvalo"
check_file "$prog/ruvalo"
[ -x "$prog/ruvalo" ] || fail "$prog/ruvalo is not executable"
for f in $data; do
    same "$top/shipped/data/$f" "$prog/$f" || fail "$prog/$f differs from the shipped file"
done
[ -L "$prefix/bin/ruvalo" ] || fail "no launcher link $prefix/bin/ruvalo"
[ "$(readlink -f "$prefix/bin/ruvalo")" = "$(readlink -f "$prog/ruvalo")" ] || fail "launcher points elsewhere"
if [ -f "$build/stage/help/ruvalos.chm" ]; then
    same "$build/stage/help/ruvalos.chm" "$prog/help/ruvalos.chm" || fail "help file not installed"
fi
same "$top/shipped/data/tools/sources/DEF-9xx.csv" "$prog/registry/DEF-9xx.csv" || fail "registry/DEF-9xx.csv not installed"
# The installed program answers a number from its own registry, without a display.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/no-data" "$prog/ruvalo" --number '+7 912 345-67-89') ||
    fail "ruvalo --number failed"
echo "$answer" | grep -q '^Мобильный: ' || fail "ruvalo --number did not name the operator: $answer"
# A foreign number: the foreign plans' module is loaded from the installed program's folder,
# with its data file beside it (without which no plan would be known there).
LD_DEBUG=files env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/no-data" "$prog/ruvalo" --number '+49 30 1234567' \
    >"$work/foreign.out" 2>"$work/foreign.err" || fail "ruvalo --number failed on a German number"
grep -q '^Место: Berlin' "$work/foreign.out" || fail "ruvalo --number did not place a German number: $(cat "$work/foreign.out")"
grep -q "file=$prog/modules/libruvalo_foreignplans.so " "$work/foreign.err" ||
    fail "the installed program did not load $prog/modules/libruvalo_foreignplans.so"
[ ! -x "$prog/modules/libruvalo_foreignplans.so" ] || fail "$prog/modules/libruvalo_foreignplans.so is executable"
cmp -s "$build/stage/modules/foreignplans.data" "$prog/modules/foreignplans.data" ||
    fail "$prog/modules/foreignplans.data is not the built data file"
# man finds the manual page through the launcher's folder on the PATH.
check_file "$prefix/share/man/man1/ruvalo.1.gz"
check_file "$prefix/share/doc/ruvalo/copyright"
if command -v man >/dev/null 2>&1; then
    PATH="$prefix/bin:$PATH" MANWIDTH=200 man -P cat ruvalo 2>/dev/null | grep -q -- '--number' ||
        fail "man ruvalo does not show the installed manual page"
fi
desktop="$prefix/share/applications/ruvalo.desktop"
check_file "$desktop"
grep -qx "Exec=$prefix/bin/ruvalo" "$desktop" || fail "desktop entry does not start $prefix/bin/ruvalo"
desktop-file-validate "$desktop" || fail "installed desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.ruvalo.metainfo.xml" >/dev/null ||
    fail "installed metainfo does not validate"
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/ruvalo.png"
    check_file "$png"
    [ ! -f "$png" ] || [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png has the wrong size"
done
check_file "$prefix/share/icons/hicolor/scalable/apps/ruvalo.svg"
# The desktop search: the bus starts the installed program; KRunner reads the
# user's plugin folder, GNOME Shell only the system's (no file per user).
service="$prefix/share/dbus-1/services/org.example.ruvalo.SearchProvider.service"
check_file "$service"
grep -qx "Exec=$prog/ruvalo --search-provider" "$service" || fail "the D-Bus service does not start $prog/ruvalo"
check_file "$prefix/share/krunner/dbusplugins/ruvalo-krunner.desktop"
desktop-file-validate "$prefix/share/krunner/dbusplugins/ruvalo-krunner.desktop" || fail "KRunner plugin does not validate"
[ ! -e "$prefix/share/gnome-shell/search-providers/org.example.ruvalo.search-provider.ini" ] ||
    fail "per-user install put a GNOME Shell provider where GNOME Shell does not look"

# The installed program starts through the launcher and can be ended.
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$prefix/bin/ruvalo" QUILLMARK >"$work/run.log" 2>&1 &
pid=$!
sleep 2
if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
else
    wait "$pid" && rc=0 || rc=$?
    fail "the installed program ended by itself at once (exit $rc): $(cat "$work/run.log")"
fi

# 3. A reinstall keeps the user's edited friends.txt and puts the shipped one beside it.
printf 'Мои#Иван#+7 900 000-00-00\n' >>"$prog/friends.txt"
cp "$prog/friends.txt" "$work/edited.txt"
cmake --install "$build" --prefix "$prefix" >"$work/install2.log" 2>&1
same "$work/edited.txt" "$prog/friends.txt" || fail "reinstall changed the user's friends.txt"
same "$top/shipped/data/friends.txt" "$prog/friends.txt.new" || fail "no friends.txt.new with the shipped file"
grep -q "kept your .*friends.txt; the shipped version is .*friends.txt.new" "$work/install2.log" || fail "reinstall did not say where the shipped friends.txt went"
[ ! -e "$prog/town.txt.new" ] || fail "town.txt.new made although town.txt is unchanged"

# 4. Uninstall removes the program and keeps the user's friends.txt.
cmake -P "$build/Uninstall.cmake" >"$work/uninstall.log"
same "$work/edited.txt" "$prog/friends.txt" || fail "uninstall removed or changed the user's friends.txt"
for f in ruvalo town.txt mobile.txt country.txt friends.txt.new help registry modules; do
    [ ! -e "$prog/$f" ] || fail "uninstall left $prog/$f"
done
[ ! -e "$prefix/bin/ruvalo" ] && [ ! -L "$prefix/bin/ruvalo" ] || fail "uninstall left the launcher"
[ ! -e "$desktop" ] || fail "uninstall left the desktop entry"
[ -z "$(find "$prefix/share/icons" -type f 2>/dev/null)" ] || fail "uninstall left icons"
[ ! -e "$service" ] || fail "uninstall left the D-Bus service"
[ ! -e "$prefix/share/krunner/dbusplugins/ruvalo-krunner.desktop" ] || fail "uninstall left the KRunner plugin"

# 5. Another prefix, like /opt/ruvalo.
opt="$work/opt/ruvalo"
cmake --install "$build" --prefix "$opt" >/dev/null
for f in ruvalo modules/libruvalo_foreignplans.so modules/foreignplans.data $data; do check_file "$opt/lib/ruvalo/$f"; done
[ "$(readlink -f "$opt/bin/ruvalo")" = "$(readlink -f "$opt/lib/ruvalo/ruvalo")" ] || fail "launcher under $opt is wrong"
grep -qx "Exec=$opt/bin/ruvalo" "$opt/share/applications/ruvalo.desktop" || fail "desktop entry under $opt is wrong"

# 6. The system prefix /usr, staged: directory files in /etc/ruvalo, linked from the program folder.
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
for f in $data; do
    same "$top/shipped/data/$f" "$stage/etc/ruvalo/$f" || fail "/etc/ruvalo/$f not staged"
    [ "$(readlink "$stage/usr/lib/ruvalo/$f")" = "/etc/ruvalo/$f" ] || fail "/usr/lib/ruvalo/$f does not link to /etc/ruvalo/$f"
done
[ "$(readlink "$stage/usr/bin/ruvalo")" = "../lib/ruvalo/ruvalo" ] || fail "/usr/bin/ruvalo link is wrong"
grep -qx "Exec=ruvalo" "$stage/usr/share/applications/ruvalo.desktop" || fail "system desktop entry Exec is wrong"
grep -qx "Exec=/usr/lib/ruvalo/ruvalo --search-provider" \
    "$stage/usr/share/dbus-1/services/org.example.ruvalo.SearchProvider.service" || fail "system D-Bus service is wrong"
grep -qx "DesktopId=ruvalo.desktop" "$stage/usr/share/gnome-shell/search-providers/org.example.ruvalo.search-provider.ini" ||
    fail "no GNOME Shell search provider naming ruvalo.desktop"

if [ "$failures" -ne 0 ]; then
    echo "$failures install check(s) failed" >&2
    exit 1
fi
echo "All install checks passed."
