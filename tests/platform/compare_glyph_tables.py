#!/usr/bin/python3
"""Sets the GDI glyph source's table beside FreeType's.

compare_glyph_tables.py LINUX-TABLE WINDOWS-TABLE [--tolerance 0.05]

Both tables come from glyph_table (tests/platform/GlyphOutlineTable.cpp)
for the same face and characters. They must hold the same lines (the same
characters, widths, missing characters and descent, the same contours and
records in the same order), and every point must lie within the tolerance
in glyph units: GDI hands back full 16.16 values where FreeType rounds its
hinted points to 1/64. Prints the largest distance; exits 1 on the first
difference."""

import argparse
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("--tolerance", type=float, default=0.05)
    options = parser.parse_args()
    with open(options.linux, encoding="ascii") as f:
        linux = f.read().splitlines()
    with open(options.windows, encoding="ascii") as f:
        windows = f.read().splitlines()
    if len(linux) != len(windows):
        print("glyphs: %d lines from FreeType, %d from GDI" % (len(linux), len(windows)))
    largest = 0.0
    character = "?"
    for number, (a, b) in enumerate(zip(linux, windows), 1):
        if a.startswith("C "):
            character = a.split()[1]
        wa, wb = a.split(), b.split()
        if wa[0] not in ("M", "L", "Q"):
            if a != b:
                print("glyphs: line %d differs (%s): FreeType '%s', GDI '%s'" % (number, character, a, b))
                return 1
            continue
        if wa[0] != wb[0] or len(wa) != len(wb):
            print("glyphs: line %d (%s) is another record: FreeType '%s', GDI '%s'" % (number, character, a, b))
            return 1
        distance = max(abs(float(x) - float(y)) for x, y in zip(wa[1:], wb[1:]))
        largest = max(largest, distance)
        if distance > options.tolerance:
            print("glyphs: line %d (%s) lies %.5f apart (more than %g): FreeType '%s', GDI '%s'" %
                  (number, character, distance, options.tolerance, a, b))
            return 1
    if len(linux) != len(windows):
        return 1
    print("glyphs: %d lines alike, points at most %.5f glyph units apart" % (len(linux), largest))
    return 0


if __name__ == "__main__":
    sys.exit(main())
