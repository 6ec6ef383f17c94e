#!/usr/bin/python3
"""Sets the Windows build's code page table beside the Linux one.

compare_codepage_tables.py LINUX-TABLE WINDOWS-TABLE EXPECTED [--write]

Both tables come from codepage_table (tests/platform/CodePageTable.cpp):
one line per character a code page encodes and per byte sequence it
decodes. Where glibc's iconv tables and Windows' own differ (vendor
mappings such as CP932's duplicates, Johab's jamo, CP1258's composed
letters), each system keeps its own reading; EXPECTED lists every such
line ("- " only Linux's, "+ " only Windows'), so that a change on either
side shows. --write rewrites EXPECTED from the two tables. Exits 1 when the
differences are not the expected ones."""

import collections
import sys


def load(path):
    table = collections.defaultdict(set)
    code_page = None
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# "):
                code_page = line[2:]
            elif line:
                table[code_page].add(line)
    return table


def differences(linux, windows):
    lines = []
    for code_page in sorted(set(linux) | set(windows)):
        only_linux = sorted(linux[code_page] - windows[code_page])
        only_windows = sorted(windows[code_page] - linux[code_page])
        if only_linux or only_windows:
            lines.append("# " + code_page)
            lines += ["- " + line for line in only_linux]
            lines += ["+ " + line for line in only_windows]
    return lines


def main():
    linux_path, windows_path, expected_path = sys.argv[1:4]
    linux, windows = load(linux_path), load(windows_path)
    found = differences(linux, windows)
    if "--write" in sys.argv[4:]:
        with open(expected_path, "w", encoding="ascii") as f:
            f.write("\n".join(found) + "\n")
        print("wrote %d lines to %s" % (len(found), expected_path))
        return 0
    with open(expected_path, encoding="ascii") as f:
        expected = [line.rstrip("\n") for line in f if line.strip()]
    agreeing = sum(len(linux[c] & windows[c]) for c in linux)
    if found == expected:
        print("code pages: %d readings agree, and the %d known differences are as listed" %
              (agreeing, sum(1 for line in found if not line.startswith("#"))))
        return 0
    new = sorted(set(found) - set(expected))
    gone = sorted(set(expected) - set(found))
    print("code pages: the systems differ where they did not (%d new, %d gone); first ones:" % (len(new), len(gone)))
    for line in new[:20]:
        print("  new  " + line)
    for line in gone[:20]:
        print("  gone " + line)
    return 1


if __name__ == "__main__":
    sys.exit(main())
