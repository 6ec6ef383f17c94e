#!/usr/bin/python3
"""Makes a drawing for --convert-all: make_convert_all_drawing.py OUT.dxf [RELEASE [COPIES]]

Each model-space TEXT lies on a layer of its own, named for its case, so
that its lettering can be told apart afterwards. Two styles: one that names
only a TrueType file, one a shape font that no face stands in for
(so that the question is asked). Besides: an MTEXT, and a block
holding a TEXT (inserted once), which all stay as they are. COPIES more
TEXT like the first case, side by side, make a run that lasts."""

import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment

# case: text, style, height, width, rotation, oblique, flags, alignment, p1, p2
CASES = [
    ("left", "AB袋文字", "TTF", 10.0, 1.0, 30.0, 0.0, 0, None, (100.0, 50.0), None),
    ("mirrored", "ABC", "TTF", 8.0, 0.8, 45.0, 15.0, 6, None, (-50.0, 20.0), None),
    ("center", "ABC", "TTF", 10.0, 1.0, 0.0, 0.0, 0, TextEntityAlignment.CENTER, None, (200.0, 0.0)),
    ("right", "ABC", "TTF", 10.0, 1.0, 90.0, 0.0, 0, TextEntityAlignment.RIGHT, None, (300.0, 10.0)),
    ("middle", "ABC", "TTF", 10.0, 1.0, 0.0, 0.0, 0, TextEntityAlignment.MIDDLE, None, (400.0, 20.0)),
    ("topright", "ABC", "TTF", 10.0, 1.0, 0.0, 0.0, 0, TextEntityAlignment.TOP_RIGHT, None, (500.0, 30.0)),
    ("backright", "ABC", "TTF", 10.0, 1.0, 0.0, 0.0, 2, TextEntityAlignment.RIGHT, None, (600.0, 40.0)),
    ("fit", "ABC", "TTF", 10.0, 1.0, 0.0, 0.0, 0, TextEntityAlignment.FIT, (0.0, 100.0), (120.0, 100.0)),
    ("aligned", "ABC", "TTF", 10.0, 1.0, 30.0, 0.0, 0, TextEntityAlignment.ALIGNED, (0.0, 200.0),
     (86.60254037844386, 250.0)),
    ("tophh", "HH", "TTF", 10.0, 1.0, 0.0, 0.0, 0, TextEntityAlignment.TOP_LEFT, None, (700.0, 0.0)),
    ("topace", "ace", "TTF", 10.0, 1.0, 0.0, 0.0, 0, TextEntityAlignment.TOP_LEFT, None, (700.0, -50.0)),
    ("bottom", "gAp", "TTF", 10.0, 1.0, 0.0, 0.0, 0, TextEntityAlignment.BOTTOM_CENTER, None, (800.0, 0.0)),
    ("middleleft", "Hg", "TTF", 10.0, 1.0, 20.0, 0.0, 0, TextEntityAlignment.MIDDLE_LEFT, None, (900.0, 0.0)),
    ("upsidetop", "ABC", "TTF", 10.0, 1.0, 0.0, 0.0, 4, TextEntityAlignment.TOP_CENTER, None, (1000.0, 0.0)),
    ("shx", "SHX文字", "SHX", 5.0, 1.0, 0.0, 0.0, 0, None, (-3.0, 7.5), None),
]

# Extruded along -z: its object coordinates are the world's mirrored in x.
EXTRUDED = [
    ("extruded", "ABC", 10.0, 30.0, None, (20.0, 300.0), None),
    ("extrudedright", "ABC", 10.0, 0.0, TextEntityAlignment.RIGHT, None, (60.0, 350.0)),
]


def main():
    out = sys.argv[1]
    doc = ezdxf.new(sys.argv[2] if len(sys.argv) > 2 else "R2010")
    doc.styles.add("TTF", font="ipag.ttf")
    doc.styles.add("SHX", font="handmade.shx")
    msp = doc.modelspace()
    for case, text, style, height, width, rotation, oblique, flags, alignment, p1, p2 in CASES:
        doc.layers.add(case)
        entity = msp.add_text(text, dxfattribs={
            "style": style, "layer": case, "height": height, "width": width, "rotation": rotation,
            "oblique": oblique, "text_generation_flag": flags})
        if alignment is None:
            entity.dxf.insert = p1
        else:
            entity.set_placement(p2 if p1 is None else p1, p2 if p1 is not None else None, align=alignment)
    for case, text, height, rotation, alignment, p1, p2 in EXTRUDED:
        doc.layers.add(case)
        entity = msp.add_text(text, dxfattribs={"style": "TTF", "layer": case, "height": height,
                                                "rotation": rotation, "extrusion": (0, 0, -1)})
        if alignment is None:
            entity.dxf.insert = p1
        else:
            entity.set_placement(p2, None, align=alignment)
    for copy in range(int(sys.argv[3]) if len(sys.argv) > 3 else 0):
        msp.add_text("AB袋文字", dxfattribs={"style": "TTF", "layer": "left", "height": 10.0,
                                           "insert": (100.0 + 80.0 * (copy + 1), 50.0)})
    if doc.dxfversion > "AC1009":  # R12 has no MTEXT
        msp.add_mtext("そのまま", dxfattribs={"style": "TTF", "layer": "mtext"})
    block = doc.blocks.new("BLOCKTEXT")
    block.add_text("IN BLOCK", dxfattribs={"style": "TTF", "height": 3.0})
    msp.add_blockref("BLOCKTEXT", (10.0, 10.0))
    doc.saveas(out)


if __name__ == "__main__":
    main()
