#!/usr/bin/python3
"""Makes the host's test drawing and prints the handles of its entities as
JSON: make_drawing.py OUT.dxf [CURRENT_LAYER [RELEASE [refused]]]

With "refused" the drawing also holds a TEXT on a layer whose name the host
refuses to create ("a<b", as a drawing from elsewhere may carry it): its
lettering cannot be inserted."""

import json
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment


def main():
    out = sys.argv[1]
    current_layer = sys.argv[2] if len(sys.argv) > 2 else "作図"
    doc = ezdxf.new(sys.argv[3] if len(sys.argv) > 3 else "R2010")
    doc.layers.add("作図")
    doc.layers.add("文字層")
    doc.header["$CLAYER"] = current_layer

    bold_italic = doc.styles.add("明朝太斜", font="ipam.ttf")
    bold_italic.set_extended_font_data("IPAMincho", italic=True, bold=True)
    plain = doc.styles.add("ゴシック", font="ipag.ttf")
    plain.set_extended_font_data("IPAGothic")
    doc.styles.add("SHX", font="txt.shx")

    msp = doc.modelspace()
    handles = {}
    text = msp.add_text("AB", dxfattribs={
        "style": "明朝太斜", "layer": "文字層", "height": 10.0, "width": 0.8,
        "rotation": 45.0, "oblique": 15.0, "text_generation_flag": 6})
    text.dxf.insert = (100.0, 50.0)
    handles["text"] = text.dxf.handle
    shx = msp.add_text("SHX", dxfattribs={"style": "SHX", "layer": "0", "height": 2.5})
    shx.dxf.insert = (-3.0, 7.5)
    handles["shx"] = shx.dxf.handle
    handles["line"] = msp.add_line((0, 0), (10, 0)).dxf.handle
    handles["mtext"] = msp.add_mtext("multi", dxfattribs={"style": "ゴシック"}).dxf.handle
    handles["circle"] = msp.add_circle((5, 5), 2).dxf.handle
    # Placed by their alignment, and one extruded along -z: each on a layer
    # of its own.
    for name, align, p1, p2, extrusion in (
            ("fit", TextEntityAlignment.FIT, (0.0, 200.0), (100.0, 200.0), None),
            ("topright", TextEntityAlignment.TOP_RIGHT, (200.0, 200.0), None, None),
            ("extruded", TextEntityAlignment.LEFT, (20.0, 300.0), None, (0.0, 0.0, -1.0))):
        doc.layers.add(name)
        attributes = {"style": "ゴシック", "layer": name, "height": 10.0, "rotation": 30.0 if extrusion else 0.0}
        if extrusion:
            attributes["extrusion"] = extrusion
        placed = msp.add_text("ABC", dxfattribs=attributes)
        placed.set_placement(p1, p2, align=align)
        handles[name] = placed.dxf.handle
    refused = len(sys.argv) > 4 and sys.argv[4] == "refused"
    if refused:
        # ezdxf will not set such a name; it reads one all the same.
        text = msp.add_text("AB", dxfattribs={"style": "ゴシック", "layer": "REFUSEDLAYER",
                                              "height": 5.0})
        text.dxf.insert = (20.0, 30.0)
        handles["refused"] = text.dxf.handle
    doc.saveas(out)
    if refused:
        with open(out, encoding="utf-8") as f:
            content = f.read()
        with open(out, "w", encoding="utf-8") as f:
            f.write(content.replace("REFUSEDLAYER", "a<b"))
    print(json.dumps(handles))


if __name__ == "__main__":
    main()
