#!/bin/sh
# Runs test cases as an ordinary user: the cases that check what happens when a
# permission stops the program, which never stops root. As root (how CI runs)
# the test program runs as the user ruvalo-test, made with useradd when it is
# missing, through setpriv; as anyone else there is nothing to add, because the
# test program itself has run these cases as that user already.
# Fails when a case still skips as ruvalo-test.
# Usage: tests/run-unprivileged.sh <test-program> [function[:tag]...]
# Exit code 77: skipped (not root).
set -eu
user=ruvalo-test
program=$1
shift
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: not root: $(basename "$program") has run these cases as $(id -un) already."
    exit 77
fi
if ! id -u "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi

# The program is copied where the user can reach it: the build folder may lie in
# a home only root may enter (/root in scripts/check-fresh.sh).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$program" "$work/"
mkdir "$work/home"
chown "$user:" "$work/home"
cd "$work/home"
status=0
setpriv --reuid="$user" --regid="$user" --clear-groups --inh-caps=-all \
    env HOME="$work/home" TMPDIR="$work/home" "$work/$(basename "$program")" "$@" >"$work/log" 2>&1 ||
    status=$?
cat "$work/log"
if grep -q '^SKIP ' "$work/log"; then
    echo "FAIL: a case skipped although it ran as $user" >&2
    exit 1
fi
exit "$status"
