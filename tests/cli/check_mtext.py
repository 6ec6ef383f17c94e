#!/usr/bin/python3
"""Compares the MTEXT of a drawing after --convert-all with ezdxf's MTEXT
lay-out: check_mtext.py BEFORE.dxf AFTER.dxf CASES.json

CASES.json is what make_mtext_drawing.py prints. For each case (an MTEXT on
a layer of its own) the lines as ezdxf's MTextExplode breaks and places
them, each line's run of one format drawn by text2path as one TEXT (so that
its advances are the font's own: MTextExplode's own measure of them only
approximates the font), and the lettering's POLYLINEs told to those lines
by where they lie. Both in the MTEXT's own frame (the insertion point at
the origin, x along its direction). Where ezdxf lays out otherwise than a
CAD does, the lines are ezdxf's for the same MTEXT without what it gets
wrong, moved by the rule:
- tracking (\\T): ezdxf leaves it out; each advance is the font's times the
  factor;
- exactly (73 = 2): ezdxf spaces at least; every baseline is 5/3 of the
  base height times 44 below the one above;
- japanese: ezdxf wraps at blanks only; the line breaks between
  characters where the next would pass the width, and a character that may
  not start a line (、。」 and the like) takes the one before it along;
- a line of several heights (\\H, braces): see ezdxf_lines;
- extruded (0, 0, -1): ezdxf's explode puts the lines upwards; a CAD draws
  the MTEXT of the plane seen from below, mirrored in x about its
  insertion point.

Prints JSON: untouched, audit (as check_convert_all.py), mtexts (MTEXT
left), and per case its lines (for a case that stays, how many entities
its layer has after): expected and lettering, their boxes (xmin,
ymin, xmax, ymax; lettering null where nothing was drawn), and height, the
line's tallest character."""

import json
import math
import re
import sys

import ezdxf
from ezdxf.addons import MTextExplode, text2path
from ezdxf.math import BoundingBox
from fontTools.ttLib import TTFont

import check_convert_all as common

FONT_FILES = {"ipag.ttf": "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
              "ipam.ttf": "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"}


class Font:
    """The font file's own advances, in units of the top of "A" (the
    height of TEXT and MTEXT is that top, as the program takes it; ezdxf
    takes the top of "X", which in IPAMincho is 2.4 % lower)."""

    def __init__(self, path):
        font = TTFont(path)
        self.cmap, self.hmtx = font.getBestCmap(), font["hmtx"]
        glyphs = font["glyf"]
        self.cap = glyphs[self.cmap[ord("A")]].yMax
        self.ezdxf_scale = glyphs[self.cmap[ord("X")]].yMax / self.cap

    def advance(self, character, height):
        return self.hmtx[self.cmap[ord(character)]][0] * height / self.cap


FONTS = {name: Font(path) for name, path in FONT_FILES.items()}


def frame_of(mtext):
    """The MTEXT's frame: its insertion point and x direction in the world."""
    insert = mtext.dxf.insert
    if mtext.dxf.hasattr("text_direction"):
        d = mtext.dxf.text_direction
        angle = math.atan2(d[1], d[0])
    else:
        angle = math.radians(mtext.dxf.get("rotation", 0.0))
    return insert.x, insert.y, angle


def to_frame(frame, x, y):
    ox, oy, angle = frame
    dx, dy = x - ox, y - oy
    c, s = math.cos(angle), math.sin(angle)
    return dx * c + dy * s, -dx * s + dy * c


def box_of(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return [min(xs), min(ys), max(xs), max(ys)] if points else None


def ezdxf_lines(mtext, scratch, frame):
    """[(baseline, box)] of each line in the frame. MTextExplode lines up a
    line's characters of different heights by their tops; a CAD stands them
    on one baseline, the tallest one's."""
    with MTextExplode(scratch) as explode:
        explode.explode(mtext, destroy=False)
    pieces = list(scratch)
    lines = []
    for piece in pieces:
        height = piece.dxf.height
        top = round(to_frame(frame, piece.dxf.insert.x, piece.dxf.insert.y)[1] + height, 6)
        if not lines or lines[-1][0] != top:
            lines.append((top, []))
        runs = lines[-1][1]
        key = (piece.dxf.style, height, piece.dxf.get("width", 1.0), piece.dxf.get("oblique", 0.0))
        if runs and runs[-1][0] == key:
            runs[-1][1].dxf.text += " " + piece.dxf.text
        else:
            runs.append((key, piece))
    out = []
    for top, runs in lines:
        baseline = top - max(key[1] for key, _piece in runs)
        points = []
        for key, piece in runs:
            move = baseline - (top - key[1])
            font = FONTS[piece.doc.styles.get(piece.dxf.style).dxf.font]
            ox, oy = to_frame(frame, piece.dxf.insert.x, piece.dxf.insert.y)
            for path in text2path.make_paths_from_entity(piece):
                for x, y in (to_frame(frame, v.x, v.y) for v in path.flattening(0.01)):
                    points.append((ox + (x - ox) * font.ezdxf_scale, oy + (y - oy) * font.ezdxf_scale + move))
        out.append({"baseline": baseline, "box": box_of(points), "height": max(key[1] for key, _p in runs)})
    for piece in pieces:
        scratch.delete_entity(piece)
    return out


def japanese_breaks(text, width, height, font):
    no_start = set("、。，．・：；？！ー」』）】!?,.)")
    lines, line, used = [], "", 0.0
    for character in text:
        advance = font.advance(character, height)
        if line and used + advance > width:
            cut = len(line)
            while cut > 1 and (line[cut - 1] if cut < len(line) else character) in no_start:
                cut -= 1
            if character in no_start:
                cut = len(line) - 1
            lines.append(line[:cut])
            line = line[cut:]
            used = sum(font.advance(c, height) for c in line)
        line += character
        used += advance
    lines.append(line)
    return lines


def expected_lines(case, mtext, scratch, font):
    frame = frame_of(mtext)
    name = case["layer"]
    # ezdxf reads no \U+XXXX escape in an MTEXT (before R2007 every
    # character beyond the code page is one), which a CAD draws as the
    # character; an escaped backslash before U+ stays text.
    mtext.text = re.sub(r"\\\\|\\U\+([0-9A-Fa-f]{4})",
                        lambda m: m.group(0) if m.group(1) is None else chr(int(m.group(1), 16)), mtext.text)
    if name == "tracking":
        factor = float(re.match(r"\\T([0-9.]+);", mtext.text).group(1))
        rest = re.sub(r"\\T[0-9.]+;", "", mtext.text)
        mtext.text = rest
        lines = ezdxf_lines(mtext, scratch, frame)
        shift = (factor - 1.0) * sum(font.advance(c, mtext.dxf.char_height) for c in rest[:-1])
        for line in lines:
            line["box"][2] += shift
        return lines
    if name == "exactly":
        mtext.dxf.line_spacing_style = 1
        lines = ezdxf_lines(mtext, scratch, frame)
        step = 5.0 / 3.0 * mtext.dxf.char_height * mtext.dxf.get("line_spacing_factor", 1.0)
        first = lines[0]["baseline"]
        for k, line in enumerate(lines):
            move = first - k * step - line["baseline"]
            line["baseline"] += move
            line["box"][1] += move
            line["box"][3] += move
        return lines
    if name == "japanese":
        mtext.text = "\\P".join(japanese_breaks(mtext.text, mtext.dxf.width, mtext.dxf.char_height, font))
        return ezdxf_lines(mtext, scratch, frame)
    if name == "extruded":
        mtext.dxf.extrusion = (0.0, 0.0, 1.0)
        lines = ezdxf_lines(mtext, scratch, frame)
        for line in lines:
            box = line["box"]
            line["box"] = [-box[2], box[1], -box[0], box[3]]
        return lines
    return ezdxf_lines(mtext, scratch, frame)


def main():
    common.add_installed_font("ipag.ttf", "IPAGothic")
    common.add_installed_font("ipam.ttf", "IPAMincho")
    with open(sys.argv[1], "rb") as f:
        before_bytes = f.read()
    with open(sys.argv[2], "rb") as f:
        after_bytes = f.read()
    with open(sys.argv[3]) as f:
        cases = json.load(f)
    before = ezdxf.readfile(sys.argv[1])
    after = ezdxf.readfile(sys.argv[2])
    scratch = before.blocks.new_anonymous_block()
    font = FONTS["ipag.ttf"]
    mtexts = {m.dxf.layer: m for m in before.modelspace().query("MTEXT")}
    lettering = {}
    for entity in after.modelspace():
        if entity.dxftype() in ("POLYLINE", "LWPOLYLINE", "LINE"):
            lettering.setdefault(entity.dxf.layer, []).append(common.entity_points(entity))
    report = {}
    for case in cases:
        mtext = mtexts[case["layer"]]
        if "kept" in case:
            report[case["layer"]] = len(lettering.get(case["layer"], []))
            continue
        frame = frame_of(mtext)
        lines = expected_lines(case, mtext, scratch, font)
        mirrored = mtext.dxf.get("extrusion", (0, 0, 1))[2] < 0
        drawn = [[] for _ in lines]
        for points in lettering.get(case["layer"], []):
            local = [to_frame(frame, (2 * frame[0] - p[0]) if mirrored else p[0], p[1]) for p in points]
            local = [(-x if mirrored else x, y) for x, y in local]
            # A contour (a dot, a counter, a descender alike) lies within
            # its own line's band, from 0.4 of the line's height below its
            # baseline to 1.2 above it; of the lines whose bands hold it,
            # its bottom is nearest its own line's baseline.
            bottom, top = min(y for _x, y in local), max(y for _x, y in local)
            bands = [k for k, line in enumerate(lines)
                     if line["baseline"] - 0.4 * line["height"] <= bottom and top <= line["baseline"] + 1.2 * line["height"]]
            drawn[min(bands or range(len(lines)), key=lambda k: abs(bottom - lines[k]["baseline"]))] += local
        report[case["layer"]] = [{"expected": line["box"], "lettering": box_of(points), "height": line["height"]}
                                 for line, points in zip(lines, drawn)]
    changed = common.compare_bytes(before_bytes, after_bytes)
    print(json.dumps({"untouched": not changed, "changed": changed, "audit": common.audit(after),
                      "mtexts": len(after.modelspace().query("MTEXT")), "cases": report}, ensure_ascii=False))


if __name__ == "__main__":
    main()
