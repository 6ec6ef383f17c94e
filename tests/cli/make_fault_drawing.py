#!/usr/bin/python3
"""Makes a drawing that once made --convert-all go wrong: make_fault_drawing.py CASE OUT.dxf

Each TEXT lies on a layer of its own, named for what it shows. The cases:
  utf8          R2010 without $DWGCODEPAGE, a Japanese TEXT (R2007 and later are UTF-8)
  escapes       R2000, a TEXT whose \\U+000A escapes spell pairs, an MTEXT "C:\\U+0031dir"
  sizes         TEXT 0.25 and 0.04 high
  codes         %%c20 45%%d %%p0.1, and 300 characters
  carried       colour, true colour, lineweight, linetype and its scale,
                transparency; a grouped TEXT; a TEXT in paper space
  windows       styles naming Windows font files (msgothic.ttc, arial.ttf, arialbd.ttf)
  shapefonts    styles naming shape fonts: txt.shx, txt.shx with the big font
                extfont2.shx, and handmade.shx, which no face stands in for
  missing       styles whose fonts are not installed, and an ordinary TEXT
  nan           a TEXT whose height is not a number, and an ordinary one
  japanese      R2000 in ANSI_932 with a Japanese layer
  baseline      "ace" top-aligned at (0, 0) and on its baseline at (0, -10)
  elevated      R2010, TEXT at z = 12.5, 3 thick, with extended data and a hyperlink,
                and one extruded along -z at z = 12.5
  elevated12    the same in R12
  dimensions    a DIMENSION, a LEADER with its MTEXT, an MTEXT, and a TEXT
  blocks        a block PART holding a TEXT "AB" (layer inblock), inserted 50
                times; a dimension's own block (*D) holding a TEXT; a block
                NOTE holding an MTEXT, inserted once; a TEXT in model space
  blocks12      the same in R12
  attributes    R2010: an INSERT of block TAG with three attributes (attr_a
                centred, colour 3; attr_b turned 30 degrees, 0.8 wide,
                slanted 10 degrees; attr_c invisible), an INSERT with one
                attribute (attr_only) and a TEXT after it, an INSERT with one
                attribute in paper space (attr_paper); TAG holds ATTDEFs
  attributes12  the same in R12
"""

import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment


def new(release="R2010"):
    doc = ezdxf.new(release)
    doc.styles.add("TTF", font="ipag.ttf")
    return doc


def text(doc, layer, string, insert=(0.0, 0.0), height=10.0, style="TTF", **attributes):
    if layer not in doc.layers:
        doc.layers.add(layer)
    attributes.update({"style": style, "layer": layer, "height": height, "insert": insert})
    return doc.modelspace().add_text(string, dxfattribs=attributes)


def utf8():
    doc = new("R2010")
    text(doc, "japanese", "袋文字")
    return doc, [(b"  9\n$DWGCODEPAGE\n  3\nANSI_1252\n", b"")]


def escapes():
    doc = new("R2000")
    text(doc, "escaped", "A\\U+000A  0\\U+000ACIRCLE")
    # In a shape font no face stands in for: the MTEXT stays, its escape as
    # the file has it.
    doc.styles.add("HAND", font="handmade.shx")
    doc.modelspace().add_mtext("C:\\U+0031dir", dxfattribs={"layer": "mtext", "style": "HAND"})
    return doc, []


def sizes():
    doc = new()
    text(doc, "h025", "AB", height=0.25)
    text(doc, "h004", "AB", insert=(1.0, 0.0), height=0.04)
    return doc, []


def codes():
    doc = new()
    text(doc, "codes", "%%c20 45%%d %%p0.1")
    text(doc, "long", "A" * 300, insert=(0.0, 50.0))
    return doc, []


def carried():
    doc = new()
    doc.linetypes.add("DASHED", pattern=[0.6, 0.5, -0.1], description="Dashed __ __")
    colored = text(doc, "colored", "AB", color=3, lineweight=50, linetype="DASHED", ltscale=2.0)
    colored.rgb = (255, 128, 0)
    colored.transparency = 0.5
    grouped = text(doc, "grouped", "CD", insert=(0.0, 30.0))
    doc.groups.new("G").extend([grouped])
    paper = doc.layout("Layout1")
    doc.layers.add("paper")
    paper.add_text("EF", dxfattribs={"style": "TTF", "layer": "paper", "height": 5.0, "insert": (10.0, 10.0)})
    return doc, []


def windows():
    doc = new()
    for name, font in (("GOTHIC", "msgothic.ttc"), ("ARIAL", "C:\\Windows\\Fonts\\arial.ttf"),
                       ("ARIALBD", "ARIALBD.TTF")):
        doc.styles.add(name, font=font)
        text(doc, name.lower(), "Ab袋" if name == "GOTHIC" else "Ab", style=name)
    return doc, []


def shapefonts():
    doc = new()
    doc.styles.add("TXT", font="txt.shx")
    doc.styles.add("BIG", font="txt.shx").dxf.bigfont = "extfont2.shx"
    doc.styles.add("HAND", font="handmade.shx")
    text(doc, "txt", "Ab", style="TXT")
    text(doc, "big", "袋文字", insert=(0.0, 20.0), style="BIG")
    text(doc, "hand", "Cd", insert=(0.0, 40.0), style="HAND")
    return doc, []


def missing():
    doc = new()
    doc.styles.add("GONE", font="nofont.ttf")
    doc.styles.add("GONE2", font="alsogone.ttf")
    text(doc, "gone1", "A", style="GONE")
    text(doc, "gone2", "B", style="GONE")
    text(doc, "gone3", "C", style="GONE2")
    text(doc, "ordinary", "D")
    return doc, []


def nan():
    doc = new()
    text(doc, "broken", "A", height=12345.0)
    text(doc, "ordinary", "B")
    return doc, [(b" 40\n12345.0\n", b" 40\nnan\n")]


def japanese():
    doc = new("R2000")
    doc.encoding = "cp932"
    text(doc, "看板", "袋")
    return doc, []


def baseline():
    doc = new()
    top = text(doc, "top", "ace")
    top.set_placement((0.0, 0.0), align=TextEntityAlignment.TOP_LEFT)
    text(doc, "base", "ace", insert=(0.0, -10.0))
    return doc, []


def elevated(release="R2010"):
    doc = new(release)
    doc.appids.add("RIMTEST")
    raised = text(doc, "raised", "AB", insert=(0.0, 0.0, 12.5), thickness=3.0)
    raised.set_xdata("RIMTEST", [(1000, "kept"), (1070, 7)])
    raised.set_hyperlink("https://example.com/plan", "the plan")
    text(doc, "underneath", "CD", insert=(0.0, 20.0, 12.5), extrusion=(0.0, 0.0, -1.0))
    return doc, []


def elevated12():
    return elevated("R12")


def dimensions():
    doc = new()
    msp = doc.modelspace()
    doc.layers.add("dims")
    msp.add_linear_dim(base=(0, 20), p1=(0, 0), p2=(50, 0), dxfattribs={"layer": "dims"}).render()
    note = msp.add_mtext("note", dxfattribs={"layer": "dims", "insert": (70, 10)})
    leader = msp.add_leader([(60, 0), (70, 10)], dxfattribs={"layer": "dims"})
    leader.dxf.annotation_handle = note.dxf.handle
    leader.dxf.annotation_type = 0
    msp.add_mtext("alone", dxfattribs={"layer": "dims", "insert": (0, 60)})
    text(doc, "plain", "AB", insert=(0.0, -30.0))
    return doc, []


def blocks(release="R2010"):
    doc = new(release)
    msp = doc.modelspace()
    doc.layers.add("inblock")
    part = doc.blocks.new("PART")
    part.add_line((0, 0), (30, 0))
    part.add_text("AB", dxfattribs={"style": "TTF", "layer": "inblock", "height": 10.0, "insert": (0.0, 2.0)})
    for i in range(50):
        msp.add_blockref("PART", (40.0 * (i % 10), 30.0 * (i // 10)))
    dimension = doc.blocks.new_anonymous_block("D")
    dimension.add_text("12.5", dxfattribs={"style": "TTF", "layer": "dimtext", "height": 2.5})
    note = doc.blocks.new("NOTE")
    if release != "R12":
        note.add_mtext("note", dxfattribs={"style": "TTF"})
    msp.add_blockref("NOTE", (0.0, -40.0))
    text(doc, "plain", "CD", insert=(0.0, -20.0))
    return doc, []


def blocks12():
    return blocks("R12")


def attributes(release="R2010"):
    doc = new(release)
    msp = doc.modelspace()
    tag = doc.blocks.new("TAG")
    tag.add_line((0, 0), (50, 0))
    for name in ("A", "B", "C"):
        tag.add_attdef(name, (0.0, 0.0), dxfattribs={"style": "TTF", "height": 5.0})
    for layer in ("attr_a", "attr_b", "attr_c", "attr_only", "attr_paper"):
        doc.layers.add(layer)
    first = msp.add_blockref("TAG", (0.0, 0.0))
    a = first.add_attrib("A", "AB", (10.0, 10.0), dxfattribs={"style": "TTF", "height": 10.0, "layer": "attr_a",
                                                               "color": 3})
    a.set_placement((10.0, 10.0), align=TextEntityAlignment.CENTER)
    first.add_attrib("B", "Cd", (40.0, 0.0), dxfattribs={"style": "TTF", "height": 5.0, "layer": "attr_b",
                                                          "rotation": 30.0, "width": 0.8, "oblique": 10.0})
    first.add_attrib("C", "hidden", (0.0, -10.0), dxfattribs={"style": "TTF", "height": 5.0, "layer": "attr_c",
                                                               "flags": 1})
    second = msp.add_blockref("TAG", (100.0, 0.0))
    second.add_attrib("A", "EF", (100.0, 10.0), dxfattribs={"style": "TTF", "height": 8.0, "layer": "attr_only"})
    text(doc, "plain", "GH", insert=(0.0, -40.0))
    paper = doc.layouts.active_layout()
    third = paper.add_blockref("TAG", (10.0, 10.0))
    third.add_attrib("A", "IJ", (10.0, 20.0), dxfattribs={"style": "TTF", "height": 4.0, "layer": "attr_paper"})
    return doc, []


def attributes12():
    return attributes("R12")


def main():
    doc, edits = globals()[sys.argv[1]]()
    doc.saveas(sys.argv[2])
    if edits:
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        for old, new_bytes in edits:
            if old not in data:
                raise SystemExit("no %r in the drawing" % old)
            data = data.replace(old, new_bytes, 1)
        with open(sys.argv[2], "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
