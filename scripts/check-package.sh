#!/bin/sh
# Builds the Debian package from a built tree, installs it with apt-get, checks its
# files, starts the installed program on a virtual X display, reinstalls it over an
# edited directory file and purges it again. Needs root (or sudo without a password).
# Exit code 77: skipped (no root, or a ruvalo package is already installed here).
# Usage: scripts/check-package.sh [build-dir]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then
        sudo="sudo -n"
    else
        echo "SKIP: installing a package needs root or sudo without a password."
        exit 77
    fi
fi
if dpkg-query -W -f='${Status}' ruvalo 2>/dev/null | grep -q "installed"; then
    echo "SKIP: a ruvalo package is already installed on this machine; not touching it."
    exit 77
fi

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
    if dpkg-query -W -f='${Status}' ruvalo 2>/dev/null | grep -q "installed"; then
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -qq ruvalo >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
data="town.txt mobile.txt country.txt friends.txt"

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/ruvalo_*.deb)
echo "Built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q "libqt6svg6" || fail "Depends lacks libqt6svg6 (the SVG plugins)"
# Every library the program and its module link must come from a package it depends on.
mkdir -p "$work/x"
dpkg-deb -x "$deb" "$work/x"
for soname in $(objdump -p "$work/x/usr/lib/ruvalo/ruvalo" "$work/x/usr/lib/ruvalo/modules/libruvalo_foreignplans.so" |
    awk '/NEEDED/ { print $2 }' | sort -u); do
    path=$(ldconfig -p | awk -v n="$soname" '$1 == n && /x86-64|64bit/ { print $NF; exit }')
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -z "$owner" ] && owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
    # Or a name the owner provides: libphonenumber8's shlibs ask for
    # libphonenumber8-protobuf32, which binds it to one protobuf.
    names=$(printf '%s\n%s\n' "$owner" "$(dpkg-query -W -f='${Provides}' "$owner" 2>/dev/null)" |
        tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -v '^$')
    echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$names" || fail "$soname ($owner) is not in Depends"
done
dpkg-deb -I "$deb" conffiles | grep -qx "/etc/ruvalo/friends.txt" || fail "friends.txt is not a conffile"
# Debian's policy check, where lintian is installed: no error and no warning.
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log" || cat "$work/lintian.log")"
    grep -E '^[EW]:' "$work/lintian.log" && fail "lintian reported the lines above"
    echo "lintian: no error or warning"
else
    echo "lintian is not installed: the policy check is skipped"
fi
for f in usr/share/doc/ruvalo/copyright usr/share/doc/ruvalo/changelog.Debian.gz usr/share/man/man1/ruvalo.1.gz; do
    [ -f "$work/x/$f" ] || fail "the package lacks /$f"
done

$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; exit 1; }

for f in /usr/bin/ruvalo /usr/lib/ruvalo/ruvalo /usr/share/applications/ruvalo.desktop \
    /usr/share/metainfo/org.example.ruvalo.metainfo.xml /usr/share/icons/hicolor/scalable/apps/ruvalo.svg \
    /usr/share/icons/hicolor/48x48/apps/ruvalo.png /usr/share/doc/ruvalo/LICENSE \
    /usr/share/dbus-1/services/org.example.ruvalo.SearchProvider.service \
    /usr/share/krunner/dbusplugins/ruvalo-krunner.desktop \
    /usr/share/gnome-shell/search-providers/org.example.ruvalo.search-provider.ini; do
    [ -e "$f" ] || fail "package did not install $f"
done
for f in $data; do
    cmp -s "$top/shipped/data/$f" "/usr/lib/ruvalo/$f" || fail "/usr/lib/ruvalo/$f is not the shipped file"
done
[ "$(readlink -f /usr/bin/ruvalo)" = /usr/lib/ruvalo/ruvalo ] || fail "/usr/bin/ruvalo does not lead to the program"
cmp -s "$top/shipped/data/tools/sources/DEF-9xx.csv" /usr/lib/ruvalo/registry/DEF-9xx.csv ||
    fail "/usr/lib/ruvalo/registry/DEF-9xx.csv is not the shipped registry"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/no-data" /usr/bin/ruvalo --number '+7 912 345-67-89' |
    grep -q '^Мобильный: ' || fail "the installed ruvalo --number did not name the operator"
# A foreign number loads the foreign plans' module and its data from the program folder.
[ -f /usr/lib/ruvalo/modules/foreignplans.data ] || fail "package did not install /usr/lib/ruvalo/modules/foreignplans.data"
env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files XDG_DATA_HOME="$work/no-data" /usr/bin/ruvalo --number '+49 30 1234567' \
    >"$work/foreign.out" 2>"$work/foreign.err" || fail "the installed ruvalo --number failed on a German number"
grep -q '^Место: Berlin' "$work/foreign.out" || fail "the installed ruvalo --number did not place a German number"
grep -q "file=/usr/lib/ruvalo/modules/libruvalo_foreignplans.so " "$work/foreign.err" ||
    fail "the installed program did not load /usr/lib/ruvalo/modules/libruvalo_foreignplans.so"
desktop-file-validate /usr/share/applications/ruvalo.desktop || fail "installed desktop entry does not validate"
# The manual page documents every switch that --help lists.
if command -v man >/dev/null 2>&1; then
    manpage=$(MANWIDTH=200 man -P cat ruvalo 2>"$work/man.err") || fail "man ruvalo failed: $(cat "$work/man.err")"
    for switch in $(/usr/bin/ruvalo --help | grep -oE '^  --[a-z-]+' | sed 's/^ *//'); do
        echo "$manpage" | grep -q -- "$switch" || fail "man ruvalo does not document $switch"
    done
fi
for f in /usr/lib/ruvalo/ruvalo /usr/lib/ruvalo/modules/libruvalo_foreignplans.so; do
    if ldd "$f" | grep -q "not found"; then fail "unresolved libraries of $f: $(ldd "$f" | grep 'not found')"; fi
done

# Start it as a user would, from the menu's command, on a virtual display; its window
# class must be the one the desktop entry names.
wmclass=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/ruvalo.desktop)
cat >"$work/run.sh" <<RUN
#!/bin/sh
cd /
ruvalo QUILLMARK >"$work/run.log" 2>&1 &
pid=\$!
found=""
for _ in \$(seq 1 100); do
    found=\$(xdotool search --onlyvisible --class "^$wmclass\\\$" 2>/dev/null | head -n 1 || true)
    [ -n "\$found" ] && break
    kill -0 \$pid 2>/dev/null || break
    sleep 0.1
done
if [ -z "\$found" ]; then
    echo "no visible window of class $wmclass" >&2
    kill -TERM \$pid 2>/dev/null
    exit 1
fi
kill -TERM \$pid
wait \$pid 2>/dev/null || true
RUN
chmod +x "$work/run.sh"
# A private runtime folder (0700, or Qt falls back to a shared one): a copy of the
# program that the user already runs must not take this start over.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" xvfb-run -a -s "-screen 0 1280x800x24" "$work/run.sh" ||
    fail "the installed program did not show a window of class $wmclass: $(cat "$work/run.log" 2>/dev/null)"

# A reinstall keeps an administrator's edit of a directory file.
printf 'Мои#Иван#+7 900 000-00-00\n' | $sudo tee -a /etc/ruvalo/friends.txt >/dev/null
cp /etc/ruvalo/friends.txt "$work/edited.txt"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq --reinstall -o Dpkg::Options::=--force-confdef \
    -o Dpkg::Options::=--force-confold "$deb" >"$work/apt2.log" 2>&1 || { cat "$work/apt2.log"; exit 1; }
cmp -s "$work/edited.txt" /etc/ruvalo/friends.txt || fail "reinstalling the package replaced the edited friends.txt"

# Purge removes everything, the configuration included.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -qq ruvalo >"$work/apt3.log" 2>&1 || { cat "$work/apt3.log"; exit 1; }
for f in /usr/bin/ruvalo /usr/lib/ruvalo /etc/ruvalo /usr/share/applications/ruvalo.desktop \
    /usr/share/icons/hicolor/48x48/apps/ruvalo.png; do
    [ ! -e "$f" ] && [ ! -L "$f" ] || fail "purge left $f"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "All package checks passed."
