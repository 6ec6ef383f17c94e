"""Tiny fonts whose outlines the platform tests know point by point.

Usage: make_test_fonts.py OUTDIR

RimtextQuad.ttf   quadratic glyphs: consecutive off-curve points, a contour
                  of off-curve points only, a contour that starts off-curve;
                  no hinting instructions at all.
                  2000 units per em, winAscent+winDescent = 2000, so the
                  200-unit cell is 200 px per em and a unit is 0.1 px: every
                  coordinate below is a multiple of 10, exact in 26.6.
RimtextCubic.otf  CFF (cubic) glyphs; 1000 units per em, cell 800, so a
                  unit is exactly 0.25 px and the hinter keeps the points.
RimtextPair.ttc   a collection of two faces that differ in 'L'.
RimtextStyled-*.ttf  one family with real Regular, Bold and Italic faces.
RimtextHostile.ttf  RimtextQuad's glyphs and a 'B' of 4,900 small squares,
                  valid contours that FreeType refuses to load.
RimtextHostileA.ttf the same squares as its 'A', the height reference.
twice-*/RimtextTwice.ttf  one face and style in two files, as an old and a
                  new package of the same fonts: the lookup takes the later
                  revision (twice-new), whose .notdef is empty; its path
                  sorts after the old one's.
RimtextBadCmap.ttf RimtextQuad with an empty .notdef and a character map
                  whose format 4 length is too short: FreeType mends it and
                  reads the map, HarfBuzz refuses it and finds no glyph.
"""

import struct
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib.ttCollection import TTCollection
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates


def tt_glyph(contours):
    """contours: lists of (x, y, on_curve)."""
    glyph = Glyph()
    coords, flags, ends = [], [], []
    for contour in contours:
        for x, y, on in contour:
            coords.append((x, y))
            flags.append(1 if on else 0)
        ends.append(len(coords) - 1)
    glyph.numberOfContours = len(contours)
    glyph.coordinates = GlyphCoordinates(coords)
    glyph.flags = bytearray(flags)
    glyph.endPtsOfContours = ends
    glyph.program = ttProgram.Program()
    glyph.program.fromBytecode(b"")
    return glyph


def empty_glyph():
    glyph = Glyph()
    glyph.numberOfContours = 0
    return glyph


def rect(x0, y0, x1, y1):
    return [(x0, y0, 1), (x0, y1, 1), (x1, y1, 1), (x1, y0, 1)]


QUAD_GLYPHS = {
    # name: (code point or None, advance, contours)
    ".notdef": (None, 1000, [rect(100, 0, 900, 1400)]),
    "space": (0x20, 500, []),
    # Straight lines only, one contour.
    "L": (0x4C, 1000, [[(100, 0, 1), (100, 1400, 1), (300, 1400, 1),
                        (300, 200, 1), (900, 200, 1), (900, 0, 1)]]),
    # Two off-curve points in a row: the implied on-curve point between
    # them is (200, 600).
    "O": (0x4F, 1000, [[(0, 0, 1), (0, 400, 0), (400, 800, 0), (800, 800, 1),
                        (800, 0, 1)]]),
    # Off-curve points only: the start is the midpoint of the last and the
    # first, (200, 200).
    "o": (0x6F, 1000, [[(0, 400, 0), (400, 800, 0), (800, 400, 0),
                        (400, 0, 0)]]),
    # Starts with an off-curve point; the first on-curve point (400, 800)
    # becomes the start and the curve wraps round to it.
    "D": (0x44, 1000, [[(0, 800, 0), (400, 800, 1), (400, 0, 1),
                        (0, 0, 1)]]),
    # Edges between whole units (140.5 and 90.5).
    "E": (0x45, 1000, [rect(100, 0, 905, 1405)]),
    # A combining mark: no advance, drawn left of its origin (negative
    # coordinates).
    "acutecomb": (0x301, 0, [rect(-305, 1500, -100, 1700)]),
    # Two contours.
    "Q": (0x51, 1200, [rect(100, 0, 1100, 1000), rect(300, 200, 900, 800)]),
}


def build_quad(path: Path, family: str, glyphs: dict, style="Regular",
               revision=1.0):
    upm = 2000
    fb = FontBuilder(upm, isTTF=True)
    order = list(glyphs)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({code: name for name, (code, _, _) in glyphs.items()
                          if code is not None})
    built = {name: (tt_glyph(contours) if contours else empty_glyph())
             for name, (_, _, contours) in glyphs.items()}
    fb.setupGlyf(built)
    metrics = {}
    for name, (_, advance, contours) in glyphs.items():
        xs = [x for contour in contours for x, _, _ in contour]
        metrics[name] = (advance, min(xs) if xs else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=1600, descent=-400)
    bold, italic = "Bold" in style, "Italic" in style
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(usWinAscent=1600, usWinDescent=400, sTypoAscender=1600,
                sTypoDescender=-400, sTypoLineGap=0, sCapHeight=1400,
                usWeightClass=700 if bold else 400,
                fsSelection=(0x20 if bold else 0) | (0x01 if italic else 0)
                | (0x40 if not (bold or italic) else 0))
    fb.font["head"].macStyle = (1 if bold else 0) | (2 if italic else 0)
    fb.font["head"].fontRevision = revision
    fb.setupPost()
    fb.save(str(path))
    return fb.font


# Cubic glyphs in font units (1000 per em): (name, code, advance, ops).
CUBIC_GLYPHS = [
    # One cubic with a strong bend.
    ("C", 0x43, 1000, [("moveTo", (100, 0)),
                       ("curveTo", (100, 500), (600, 900), (900, 700)),
                       ("lineTo", (900, 0))]),
    # An S-curve: an inflection inside the cubic.
    ("S", 0x53, 1000, [("moveTo", (100, 0)),
                       ("curveTo", (900, 100), (0, 600), (800, 700)),
                       ("lineTo", (900, 700)), ("lineTo", (900, 0))]),
    # A straight line, evenly parametrised.
    ("I", 0x49, 600, [("moveTo", (100, 0)),
                      ("curveTo", (100, 200), (100, 400), (100, 600)),
                      ("lineTo", (400, 600)), ("lineTo", (400, 0))]),
]


def build_cubic(path: Path):
    fb = FontBuilder(1000, isTTF=False)
    order = [".notdef", "space"] + [g[0] for g in CUBIC_GLYPHS]
    fb.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    charstrings = {}
    metrics = {}
    pen = T2CharStringPen(500, None)
    pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((450, 700))
    pen.lineTo((450, 0)); pen.closePath()
    charstrings[".notdef"] = pen.getCharString()
    metrics[".notdef"] = (500, 50)
    charstrings["space"] = T2CharStringPen(300, None).getCharString()
    metrics["space"] = (300, 0)
    for name, code, advance, ops in CUBIC_GLYPHS:
        cmap[code] = name
        pen = T2CharStringPen(advance, None)
        for op, *points in ops:
            getattr(pen, op)(*points)
        pen.closePath()
        charstrings[name] = pen.getCharString()
        metrics[name] = (advance, 100)
    fb.setupCharacterMap(cmap)
    fb.setupCFF("RimtextCubic-Regular", {"FullName": "RimtextCubic"},
                charstrings, {})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=640, descent=-160)
    fb.setupNameTable({"familyName": "RimtextCubic", "styleName": "Regular"})
    fb.setupOS2(usWinAscent=640, usWinDescent=160, sTypoAscender=640,
                sTypoDescender=-160, sTypoLineGap=0, usWeightClass=400)
    fb.setupPost()
    fb.save(str(path))


def shorten_cmap(path: Path):
    """Every format 4 subtable's length set to its 16-byte head alone."""
    data = bytearray(path.read_bytes())
    tables = struct.unpack_from(">H", data, 4)[0]
    for i in range(tables):
        tag, _, offset, _ = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        if tag != b"cmap":
            continue
        count = struct.unpack_from(">H", data, offset + 2)[0]
        for k in range(count):
            sub = offset + struct.unpack_from(">HHI", data, offset + 4 + 8 * k)[2]
            if struct.unpack_from(">H", data, sub)[0] == 4:
                struct.pack_into(">H", data, sub + 2, 16)
    path.write_bytes(bytes(data))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    build_quad(out / "RimtextQuad.ttf", "RimtextQuad", QUAD_GLYPHS)
    build_cubic(out / "RimtextCubic.otf")

    # The collection's second face has a wider 'L' (advance 1500, foot
    # to x = 1400), so a test can tell which face it got.
    second = dict(QUAD_GLYPHS)
    second["L"] = (0x4C, 1500, [[(100, 0, 1), (100, 1400, 1), (300, 1400, 1),
                                 (300, 200, 1), (1400, 200, 1),
                                 (1400, 0, 1)]])
    tmp1, tmp2 = out / "pair-one.ttf", out / "pair-two.ttf"
    one = build_quad(tmp1, "RimtextPairOne", QUAD_GLYPHS)
    two = build_quad(tmp2, "RimtextPairTwo", second)
    collection = TTCollection()
    collection.fonts = [one, two]
    collection.save(str(out / "RimtextPair.ttc"))
    tmp1.unlink()
    tmp2.unlink()

    squares = [rect(20 * (i % 70), 20 * (i // 70), 20 * (i % 70) + 10,
                    20 * (i // 70) + 10) for i in range(4900)]
    build_quad(out / "RimtextHostile.ttf", "RimtextHostile",
               dict(QUAD_GLYPHS, B=(0x42, 1400, squares)))
    build_quad(out / "RimtextHostileA.ttf", "RimtextHostileA",
               dict(QUAD_GLYPHS, A=(0x41, 1400, squares)))

    for folder, revision, notdef in (("twice-new", 2.0, []),
                                     ("twice-a-old", 1.0, QUAD_GLYPHS[".notdef"][2])):
        (out / folder).mkdir(exist_ok=True)
        build_quad(out / folder / "RimtextTwice.ttf", "RimtextTwice",
                   dict(QUAD_GLYPHS, **{".notdef": (None, 1000, notdef),
                                        "A": (0x41, 1000, [rect(100, 0, 900, 1400)])}),
                   revision=revision)

    bad = out / "RimtextBadCmap.ttf"
    build_quad(bad, "RimtextBadCmap", dict(QUAD_GLYPHS, **{".notdef": (None, 1000, []),
                                                  "A": (0x41, 1000, [rect(100, 0, 900, 1400)])}))
    shorten_cmap(bad)

    for style in ("Regular", "Bold", "Italic"):
        build_quad(out / f"RimtextStyled-{style}.ttf", "RimtextStyled",
                   QUAD_GLYPHS, style)


if __name__ == "__main__":
    main()
