#!/usr/bin/python3
"""Sets the GDI glyph source's table beside FreeType's.

compare_glyph_tables.py LINUX-TABLE WINDOWS-TABLE [--tolerance 0.05]
                        [--face FACE --known DIFFERENCES]

Both tables come from glyph_table (tests/platform/GlyphOutlineTable.cpp)
for the same face and characters. They must hold the same lines (the same
characters, widths, missing characters and descent, the same contours and
records in the same order), and every point must lie within the tolerance
in glyph units: GDI hands back full 16.16 values where FreeType rounds its
hinted points to 1/64. The known differences of FACE (glyph-differences.txt)
are let through, and only those. Prints the largest distance; exits 1 on
the first other difference."""

import argparse
import sys


def read_known(path, face):
    known = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, character, what = line.split("\t")
            if name == face:
                known.setdefault(character, []).append(what)
    return known


def allowed(known, character, kind):
    """The entries of `kind` for the character, its own and those of every one."""
    return [w for c in (character, "*") for w in known.get(c, []) if w.split()[0] == kind.split()[0]]


def glyphs(lines):
    """The table as (header line, [contours]) per character, a contour a list of records."""
    result = []
    for line in lines:
        words = line.split()
        if words[0] == "C" or not result:
            result.append([line, []])
        elif words[0] == "M":
            result[-1][1].append([line])
        elif words[0] in ("L", "Q"):
            result[-1][1][-1].append(line)
        else:
            result.append([line, []])
    return result


def one_point(contour):
    first = contour[0].split()[1:]
    return all(record.split()[1:] == first for record in contour[1:] if record.split()[0] == "L") and all(
        record.split()[0] == "L" for record in contour[1:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("--tolerance", type=float, default=0.05)
    parser.add_argument("--face", default="")
    parser.add_argument("--known")
    options = parser.parse_args()
    known = read_known(options.known, options.face) if options.known else {}
    with open(options.linux, encoding="ascii") as f:
        linux = glyphs(f.read().splitlines())
    with open(options.windows, encoding="ascii") as f:
        windows = glyphs(f.read().splitlines())
    if len(linux) != len(windows):
        print("glyphs: %d characters from FreeType, %d from GDI" % (len(linux), len(windows)))
        return 1
    largest = 0.0
    lines = 0
    let_through = 0
    for (head_a, contours_a), (head_b, contours_b) in zip(linux, windows):
        words = head_a.split()
        character = words[1] if words[0] == "C" else "?"
        if head_a != head_b:
            wa, wb = head_a.split(), head_b.split()
            same_but_width = wa[0] == "C" and wa[:3] == wb[:3] and wa[4:] == wb[4:]
            if not (same_but_width and allowed(known, character, "width")):
                print("glyphs: %s differs: FreeType '%s', GDI '%s'" % (character, head_a, head_b))
                return 1
            let_through += 1
        if allowed(known, character, "one-point contour"):
            kept = [c for c in contours_a if not one_point(c)]
            let_through += len(contours_a) - len(kept)
            contours_a = kept
        if len(contours_a) != len(contours_b):
            print("glyphs: %s has %d contours from FreeType, %d from GDI" %
                  (character, len(contours_a), len(contours_b)))
            return 1
        tolerance = max([options.tolerance] +
                        [float(w.split()[1]) for w in allowed(known, character, "points")])
        for ca, cb in zip(contours_a, contours_b):
            if len(ca) != len(cb):
                print("glyphs: %s has a contour of %d records from FreeType, %d from GDI" %
                      (character, len(ca), len(cb)))
                return 1
            for a, b in zip(ca, cb):
                lines += 1
                wa, wb = a.split(), b.split()
                if wa[0] != wb[0] or len(wa) != len(wb):
                    print("glyphs: %s: another record: FreeType '%s', GDI '%s'" % (character, a, b))
                    return 1
                distance = max(abs(float(x) - float(y)) for x, y in zip(wa[1:], wb[1:]))
                largest = max(largest, distance)
                if distance > tolerance:
                    print("glyphs: %s lies %.5f apart (more than %g): FreeType '%s', GDI '%s'" %
                          (character, distance, tolerance, a, b))
                    return 1
    print("glyphs: %d records alike, points at most %.5f glyph units apart%s" %
          (lines, largest, ", %d known differences" % let_through if let_through else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
