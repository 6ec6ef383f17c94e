#!/usr/bin/env python3
"""Writes the hand-made seeds of corpus/ (small drawings, outline buffers,
settings files, TEXT strings) and copies the few drawings of Debian's
librecad-data beside them (README.md). Run from anywhere."""
import pathlib
import shutil
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def put(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))


# ---- drawings ------------------------------------------------------------

def pairs(items, end="\r\n", padded=True):
    out = []
    for code, value in items:
        out.append((f"{code:>3}" if padded else str(code)) + end + value + end)
    return "".join(out)


def drawing(release, codepage, entities, objects=(), blocks=(), styles=None, end="\r\n", padded=True):
    if styles is None:
        styles = [("STANDARD", "box.ttf"), ("SHX", "txt.shx")]
    items = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, release)]
    if codepage:
        items += [(9, "$DWGCODEPAGE"), (3, codepage)]
    items += [(9, "$HANDSEED"), (5, "80"), (0, "ENDSEC"),
              (0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "STYLE")]
    for i, (name, font) in enumerate(styles):
        items += [(0, "STYLE"), (5, f"{0x11 + i:X}"), (2, name), (70, "0"), (3, font), (4, "")]
    items += [(0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"), (2, "BLOCKS")]
    items += list(blocks)
    items += [(0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES")]
    items += list(entities)
    items += [(0, "ENDSEC")]
    if objects:
        items += [(0, "SECTION"), (2, "OBJECTS")] + list(objects) + [(0, "ENDSEC")]
    items += [(0, "EOF")]
    return pairs(items, end, padded)


def text(handle, string, r2000=True, extra=()):
    items = [(0, "TEXT"), (5, handle)]
    if r2000:
        items += [(330, "1F"), (100, "AcDbEntity")]
    items += [(8, "L"), (62, "1")]
    if r2000:
        items += [(100, "AcDbText")]
    items += [(10, "100.0"), (20, "50.0"), (30, "0.0"), (40, "10.0"), (1, string), (7, "STANDARD")]
    items += list(extra)
    if r2000:
        items += [(100, "AcDbText")]
    return items


line = [(0, "LINE"), (5, "1A"), (8, "0"), (10, "0"), (20, "0"), (30, "0"), (11, "10"), (21, "10"), (31, "0")]
drawings = {
    "r2000_text.dxf": drawing("AC1015", "ANSI_1252", line + text("20", "AB%%c10%%d")),
    "r2000_aligned.dxf": drawing(
        "AC1015", "ANSI_1252",
        text("20", "Fit", extra=[(72, "5"), (11, "200.0"), (21, "50.0"), (31, "0.0")])
        + text("21", "Mid", extra=[(72, "4"), (73, "2"), (11, "150.0"), (21, "60.0"), (31, "0.0"),
                                   (51, "15"), (41, "0.8"), (71, "6")])
        + text("22", "Down", extra=[(210, "0"), (220, "0"), (230, "-1")])),
    "r2000_group.dxf": drawing(
        "AC1015", "ANSI_1252",
        text("20", "G", extra=[(102, "{ACAD_REACTORS"), (330, "30"), (102, "}")])
        + [(0, "MTEXT"), (5, "21"), (1, "M")],
        objects=[(0, "GROUP"), (5, "30"), (102, "{ACAD_REACTORS"), (330, "C"), (102, "}"),
                 (330, "C"), (100, "AcDbGroup"), (300, ""), (70, "1"), (71, "1"), (340, "20")],
        blocks=[(0, "BLOCK"), (5, "40"), (2, "B"), (0, "TEXT"), (5, "41"), (1, "in block"), (0, "ENDBLK"),
                (5, "42")]),
    # Block references with attributes: a chain converted whole, one with
    # an invisible attribute, one cut short before its SEQEND.
    "r2000_attributes.dxf": drawing(
        "AC1015", "ANSI_1252",
        [(0, "INSERT"), (5, "50"), (330, "1F"), (100, "AcDbEntity"), (8, "0"), (100, "AcDbBlockReference"),
         (66, "1"), (2, "B"), (10, "0"), (20, "0"), (30, "0")]
        + [(0, "ATTRIB"), (5, "51"), (330, "50"), (100, "AcDbEntity"), (8, "A"), (100, "AcDbText"),
           (10, "1.0"), (20, "2.0"), (30, "0.0"), (40, "5.0"), (1, "V"), (100, "AcDbAttribute"), (2, "T"),
           (70, "0"), (74, "2")]
        + [(0, "SEQEND"), (5, "52"), (330, "50"), (100, "AcDbEntity"), (8, "0")]
        + [(0, "INSERT"), (5, "53"), (66, "1"), (2, "B"), (10, "0"), (20, "0"), (30, "0")]
        + [(0, "ATTRIB"), (5, "54"), (330, "53"), (10, "1.0"), (20, "2.0"), (40, "5.0"), (1, "H"), (70, "1")]
        + [(0, "ATTRIB"), (5, "55"), (330, "53"), (10, "1.0"), (20, "2.0"), (40, "5.0"), (1, "W"), (70, "0")]
        + [(0, "SEQEND"), (5, "56"), (330, "53")]
        + [(0, "INSERT"), (5, "57"), (66, "1"), (2, "B"), (0, "ATTRIB"), (5, "58"), (1, "cut"), (40, "2")]
        + text("20", "after")),
    "r2000_shape_font.dxf": drawing("AC1015", "ANSI_1252", text("20", "S", extra=[(7, "SHX")])),
    "r12_text.dxf": drawing("AC1009", "ANSI_1252", text("20", "R12 %%p1", r2000=False), end="\n", padded=False),
    "r12_no_version.dxf": pairs([(0, "SECTION"), (2, "ENTITIES")] + text("20", "X", r2000=False)
                                + [(0, "ENDSEC"), (0, "EOF")], "\n", False),
    # UTF-8 bytes, written byte for byte.
    "r2007_utf8.dxf": drawing("AC1021", "ANSI_932", text("20", "\u65e5\u672c \\U+00B1"))
    .encode("utf-8").decode("latin-1"),
}
# The three readers of drawings share their seeds.
DRAWING_TARGETS = ("dxf_tags", "dxf_drawing", "convert_drawing")
for name, body in drawings.items():
    for target in DRAWING_TARGETS:
        put(target, name, body)
# Shift_JIS bytes of 表示 (0x955C 0x8EA6: a backslash as the trailing byte).
cp932 = drawing("AC1018", "ANSI_932", text("20", "@@@@\\M+193FA")).encode("latin-1")
cp932 = cp932.replace(b"@@@@", "\u8868\u793a".encode("cp932"))
for target in DRAWING_TARGETS:
    put(target, "r2004_cp932.dxf", cp932)

# ---- outline buffers -----------------------------------------------------

def fixed(v):
    return struct.pack("<i", round(v * 65536))


def point(x, y):
    return fixed(x) + fixed(y)


def contour(start, records):
    body = b""
    for kind, pts in records:
        body += struct.pack("<HH", kind, len(pts)) + b"".join(point(*p) for p in pts)
    return struct.pack("<II", 16 + len(body), 24) + point(*start) + body


LINE, QSPLINE = 1, 2
square = contour((0, 0), [(LINE, [(100, 0), (100, 100), (0, 100)])])
hole = contour((20, 20), [(LINE, [(20, 80), (80, 80), (80, 20)])])
curve = contour((0, 0), [(LINE, [(120, 0)]), (QSPLINE, [(140, 60), (100, 140), (60, 140)]),
                         (QSPLINE, [(20, 140), (0, 60), (0, 0)])])
overlap = square + contour((50, 50), [(LINE, [(150, 50), (150, 150), (50, 150)])])
outlines = {
    "square": (bytes([0, 0, 128, 0, 5, 4, 0, 0]), square),
    "hole_hatched": (bytes([0x01, 0, 128, 0, 5, 4, 0, 0]), square + hole),
    "curve_angled_hatch": (bytes([0x01, 1, 158, 0, 8, 8, 0, 0]), curve),
    "offset_merged_lines": (bytes([0x28, 4, 128, 8, 5, 4, 0, 0]), overlap),
    "offset_inward_tolerance": (bytes([0x40, 2, 128, 0xF8, 5, 4, 20, 10]), curve + hole),
    "overlaps_kept_mirrored": (bytes([0x84, 0, 188, 0, 3, 4, 0xEC, 0]), overlap),
    "hatch_only_offset_only": (bytes([0x13, 7, 68, 4, 2, 20, 0, 0]), square + hole),
}
for name, (options, outline) in outlines.items():
    put("outline_layout", name, options + outline)

# ---- settings files ------------------------------------------------------

rimkit = ("[Rimkit]\r\nTextH=200.0\r\nTextW=1.0\r\nTextO=0.0\r\nTextB=5\r\nHatchP=2.0\r\nHatchR=0.0\r\n"
          "NoOutLine=0\r\nHaatch=1\r\nDxfOut=0\r\nText=AutoCAD\r\nFont=\uff2d\uff33 \uff30\u660e\u671d\r\n")
put("settings", "rimkit.ini", rimkit.encode("utf-8"))
put("settings", "bom_quoted.ini", b"\xef\xbb\xbf; kept\n[Other]\nx = 1\n[rimkit]\ntext=\"  blanks  \"\nTextB=0x0A\n"
    b"Font=\nDxfOut=yes\n")
put("settings", "broken.ini", b"[Rimkit\nTextH\n=\n[]\nText=\xff\xfe\n[Rimkit]\nText=a\nText=b\n")

# ---- TEXT strings (the first byte chooses the code page) -----------------

strings = {
    "percent_codes": b"\x05%%c10 %%D %%p %%% %%u%%O %%065 %%256 %%x %%",
    "unicode_escapes": b"\x05\\U+65E5\\U+672C \\U+d800 \\U+00 \\u+0041",
    "multibyte_escapes_cp932": b"\x00\\M+193FA\\M+2A440\\M+5B0A1\\M+9FFFF",
    "cp932_trailing_backslash": b"\x00" + "\u8868\u793a".encode("cp932") + b"\\U+0041",
    "utf8": b"\x0b" + "\u65e5\u672c%%c\\U+2300".encode("utf-8"),
    "controls": b"\x05a\x01b\x7fc\tq",
}
for name, data in strings.items():
    put("text_string", name, data)
