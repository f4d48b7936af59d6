#!/usr/bin/env python3
"""`ruvalo --export-vcard FILE` read back by an independent vCard reader
(python3-vobject): every friends.txt line comes back with its name, group
and numbers, and the file keeps vCard 4.0's line rules.
Usage: check-vcard-export.py PROGRAM FRIENDS_FIXTURE"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import vobject


def digits(text):
    return re.sub(r"\D", "", text)


def main():
    program, fixture = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # The program reads friends.txt beside itself.
        shutil.copy(program, os.path.join(folder, "ruvalo"))
        shutil.copy(fixture, os.path.join(folder, "friends.txt"))
        before = open(fixture, "rb").read()
        out = os.path.join(folder, "out.vcf")
        run = subprocess.run([os.path.join(folder, "ruvalo"), "--export-vcard", out],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("export failed (%d): %s" % (run.returncode, run.stderr))
        if open(os.path.join(folder, "friends.txt"), "rb").read() != before:
            failures.append("friends.txt changed")
        data = open(out, "rb").read()
        # Without FILE the same bytes go to standard output, line ends included.
        printed = subprocess.run([os.path.join(folder, "ruvalo"), "--export-vcard"], capture_output=True)
        if printed.returncode != 0 or printed.stdout != data:
            failures.append("standard output differs from the file (%d): %r"
                            % (printed.returncode, printed.stdout[:80]))
        # RFC 6350 3.2: CRLF line ends, lines of at most 75 octets.
        if b"\n" in data.replace(b"\r\n", b""):
            failures.append("a line end other than CRLF")
        for line in data.split(b"\r\n"):
            if len(line) > 75:
                failures.append("line over 75 octets: %r" % line)
        cards = list(vobject.readComponents(data.decode("utf-8")))

        expected = []
        for line in before.decode("utf-8").splitlines():
            line = line.strip()
            if not line or line.startswith("$"):
                continue
            group, name, telephone = (line.split("#") + ["", ""])[:3]
            expected.append((group.strip(), name.strip(), telephone.strip()))
        if len(cards) != len(expected):
            failures.append("%d cards for %d lines" % (len(cards), len(expected)))
        for group, name, telephone in expected:
            fn = name or re.split(r"[,;]", telephone)[0].strip()
            found = [c for c in cards if c.fn.value == fn]
            if len(found) != 1:
                failures.append("no single card named %r" % fn)
                continue
            card = found[0]
            if card.version.value != "4.0":
                failures.append("%r: version %s" % (fn, card.version.value))
            if not card.contents.get("uid"):
                failures.append("%r: no UID" % fn)
            categories = card.categories.value if "categories" in card.contents else []
            if categories != ([group] if group else []):
                failures.append("%r: categories %r, expected %r" % (fn, categories, group))
            numbers = [t.value for t in card.contents.get("tel", [])]
            if digits("".join(numbers)) != digits(telephone):
                failures.append("%r: numbers %r, expected %r" % (fn, numbers, telephone))
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


main()
