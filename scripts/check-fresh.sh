#!/bin/sh
# Runs the README's test command (scripts/test.sh) as a new user would on a fresh
# Debian 12 machine: in a minimal Debian 12 root made with debootstrap (variant
# minbase, plus git), on a clean clone of one commit, as root through chroot.
# Needs root, debootstrap, git, network access to a Debian mirror, about 6 GB of
# disk and, on two cores, 30 to 60 minutes.
#
# Usage: scripts/check-fresh.sh [options]
#   -r REV   the commit to test (default: HEAD of this repository)
#   -d DIR   working folder for the cached minimal root and the test root
#            (default: $RUVALO_FRESH_DIR or /var/tmp/ruvalo-fresh); not inside a repository
#   -m URL   Debian mirror (default: the bookworm mirror of this machine's apt sources)
#   -c CMD   command to run in the clone instead of scripts/test.sh (e.g. .ci/run)
#   -n       make a new minimal root instead of reusing the cached one
#   -k       keep the test root afterwards (it is removed at the next run)
#
# The minimal root made by debootstrap is kept in DIR/base and copied afresh to
# DIR/root for every run, so each run starts from a pristine minimal system.
set -eu

usage() { sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
die() { echo "check-fresh: $*" >&2; exit 2; }

repo=$(cd "$(dirname "$0")/.." && pwd)
rev=HEAD
dir=${RUVALO_FRESH_DIR:-/var/tmp/ruvalo-fresh}
mirror=""
cmd=scripts/test.sh
renew=0
keep=0
while getopts r:d:m:c:nkh opt; do
    case $opt in
    r) rev=$OPTARG ;;
    d) dir=$OPTARG ;;
    m) mirror=$OPTARG ;;
    c) cmd=$OPTARG ;;
    n) renew=1 ;;
    k) keep=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || { usage >&2; exit 2; }

[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, mount and chroot); run it with sudo."
for tool in debootstrap git chroot mount umount; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (apt-get install debootstrap git)."
done
commit=$(git -C "$repo" rev-parse --verify --quiet "$rev^{commit}") || die "no commit '$rev' in $repo"
dir=$(realpath -m "$dir")
case "$dir/" in
"$repo"/*) die "the working folder $dir is inside the repository; pick another with -d." ;;
esac
mkdir -p "$dir"
if git -C "$dir" rev-parse --git-dir >/dev/null 2>&1; then
    die "the working folder $dir is inside a git repository; pick another with -d."
fi

# The first enabled apt source of this machine for a suite, in one-line or deb822 form.
source_for() {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        case $f in
        *.sources)
            awk -v suite="$1" '
                function flush() {
                    if (uri != "" && enabled && index(" " suites " ", " " suite " ") && index(" " types " ", " deb ")) {
                        print uri; found = 1; exit
                    }
                    uri = ""; suites = ""; types = ""; enabled = 1
                }
                BEGIN { enabled = 1 }
                /^[ \t]*$/ { flush(); next }
                /^[ \t]*#/ { next }
                tolower($1) == "uris:" { uri = $2 }
                tolower($1) == "suites:" { $1 = ""; suites = $0 }
                tolower($1) == "types:" { $1 = ""; types = $0 " " }
                tolower($1) == "enabled:" { enabled = (tolower($2) != "no") }
                END { if (!found) flush() }' "$f"
            ;;
        *)
            awk -v suite="$1" '
                $1 == "deb" {
                    i = 2
                    if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                    if ($(i + 1) == suite) { print $i; exit }
                }' "$f"
            ;;
        esac
    done | head -n 1
}

if [ -z "$mirror" ]; then
    mirror=$(source_for bookworm)
    [ -n "$mirror" ] || die "no bookworm mirror in this machine's apt sources; give one with -m."
fi
security=$(source_for bookworm-security)
include=git
case $mirror in https:*) include=git,ca-certificates ;; esac

base=$dir/base
root=$dir/root
stamp=$base/.ruvalo-minimal-root

mounted_under() { awk -v p="$1/" 'index($2 "/", p) == 1 { found = 1 } END { exit !found }' /proc/mounts; }

# Ends what still runs inside the test root (an X server, a program under test),
# then unmounts everything below it, innermost first.
# shellcheck disable=SC2317 # called through the trap
cleanup() {
    rc=$?
    set +e
    if [ -d "$root" ]; then
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -TERM "${p#/proc/}" 2>/dev/null
        done
        sleep 1
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -KILL "${p#/proc/}" 2>/dev/null
        done
        awk -v p="$root/" 'index($2 "/", p) == 1 { print $2 }' /proc/mounts | sort -r | while read -r m; do
            umount "$m" 2>/dev/null || umount -l "$m" || echo "check-fresh: could not unmount $m" >&2
        done
        if [ "$keep" -eq 0 ] && ! mounted_under "$root"; then
            rm -rf "$root"
        fi
    fi
    exit "$rc"
}

if mounted_under "$root"; then
    die "something is still mounted under $root (another run?); unmount it first."
fi
rm -rf "$root"

if [ "$renew" -eq 1 ] || [ ! -f "$stamp" ]; then
    echo "check-fresh: making a minimal Debian 12 root from $mirror (a few minutes)"
    mounted_under "$base" && die "something is mounted under $base; unmount it first."
    rm -rf "$base" "$base.tmp"
    debootstrap --variant=minbase --include="$include" bookworm "$base.tmp" "$mirror" ||
        die "debootstrap failed; see $base.tmp/debootstrap/debootstrap.log"
    mv "$base.tmp" "$base"
    date -u +%Y-%m-%dT%H:%MZ >"$stamp"
else
    echo "check-fresh: reusing the minimal root made $(cat "$stamp") (-n makes a new one)"
fi

trap cleanup EXIT
trap 'exit 130' INT TERM HUP
echo "check-fresh: copying the minimal root to $root"
cp -a "$base" "$root"
rm -f "$root/.ruvalo-minimal-root"

# What a Debian 12 installation has besides the release itself: the updates and the
# security archive. Services are not started inside a chroot.
{
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cmp -s /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# A clean clone of the commit under test, not the working tree.
echo "check-fresh: cloning $commit"
clone=$root/root/ruvalo
git clone --quiet --no-checkout "$repo" "$clone"
git -C "$clone" fetch --quiet "$repo" "$commit"
git -C "$clone" -c advice.detachedHead=false checkout --quiet --detach "$commit"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind /dev/shm "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"

chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$dir/packages-before"
echo "check-fresh: running '$cmd' in the clone (log follows)"
start=$(date +%s)
set +e
env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$root" /bin/bash -l -c 'cd /root/ruvalo && eval "$1"' check-fresh "$cmd"
status=$?
set -e
minutes=$((($(date +%s) - start + 59) / 60))
chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$dir/packages-after"
added=$(comm -13 "$dir/packages-before" "$dir/packages-after" | tr '\n' ' ')
echo "check-fresh: $(echo "$added" | wc -w) packages were installed on the minimal root (list in $dir/packages-after)"
[ "$keep" -eq 0 ] || echo "check-fresh: the test root stays in $root"
if [ "$status" -eq 0 ]; then
    echo "check-fresh: PASS: '$cmd' at $(git -C "$repo" rev-parse --short "$commit") passed on a minimal Debian 12 root in about $minutes min"
else
    echo "check-fresh: FAIL: '$cmd' at $(git -C "$repo" rev-parse --short "$commit") failed (exit $status) on a minimal Debian 12 root after about $minutes min" >&2
fi
exit "$status"
