#!/usr/bin/python3
"""Makes a drawing of MTEXT for --convert-all: make_mtext_drawing.py OUT.dxf [RELEASE]

One MTEXT a layer, named for the code or value it shows, in the style TTF
(ipag.ttf), 2.5 high unless the case says otherwise, each at a place of its
own. Prints the cases as JSON: layer, lines (how many lines the MTEXT has
as a CAD lays it out) and ezdxf (whether ezdxf's MTEXT lay-out draws it as
a CAD does; where not, check_mtext.py checks it by the rule); or layer and
kept, the reason the closing line gives for an MTEXT that stays."""

import json
import sys

import ezdxf

# layer, contents, attributes, lines, ezdxf lays it out as a CAD does
CASES = [
    ("plain", "AB袋文字", {}, 1, True),
    ("paragraphs", "AB\\PCD\\PEF", {}, 3, True),
    ("rotation", "AB\\PCD", {"rotation": 30.0}, 2, True),
    ("direction", "AB\\PCD", {"text_direction": (1.0, 1.0, 0.0)}, 2, True),
    ("spacing", "AB\\PCD\\PEF", {"line_spacing_factor": 1.5}, 3, True),
    ("height", "A\\H5;B\\PCD", {}, 2, True),
    ("relative", "A\\H2x;B\\PCD", {}, 2, True),
    ("widthcode", "A\\W2;BC", {}, 1, True),
    ("oblique", "\\Q20;ABC", {}, 1, True),
    ("braces", "A{\\H2x;B}C\\PD", {}, 2, True),
    ("escapes", "\\\\\\{x\\}a\\~b", {}, 1, True),
    ("percent", "45%%d %%c20", {}, 1, True),
    ("wrap", "The quick brown fox jumps over", {"width": 20.0}, 3, True),
    ("japanese", "日本語の文章を折り返す。これは試験です。", {"width": 37.0}, 2, False),
    ("mincho", "{\\fIPAMincho|b0|i0;明朝体}\\P看板の文字", {"char_height": 5.0}, 2, True),
    ("extruded", "AB\\PCD", {"extrusion": (0.0, 0.0, -1.0)}, 2, True),
    ("unicode", "C:\\U+0031dir", {}, 1, True),
    ("backslashunicode", "\\\\U+0041x", {}, 1, True),
    # ezdxf leaves out \T and takes 73 = 2 as at least: checked by the rule.
    ("tracking", "\\T2;AB", {}, 1, False),
    ("exactly", "A\\PB\\H3x;C\\PD", {"line_spacing_style": 2}, 3, False),
]
# What stays as it is, with the reason the closing line gives.
KEPT = [
    ("stacking", "1\\S1/2;", {}, "重ね文字 \\S"),
    ("missingface", "{\\fNoSuchFace|b0;AB}", {}, "\\f のフォントがない"),
    ("background", "AB", {}, "背景マスク"),
]
ATTACHMENTS = ["topleft", "topcenter", "topright", "middleleft", "middlecenter", "middleright", "bottomleft",
               "bottomcenter", "bottomright"]


def main():
    doc = ezdxf.new(sys.argv[2] if len(sys.argv) > 2 else "R2010")
    doc.styles.add("TTF", font="ipag.ttf")
    msp = doc.modelspace()
    cases = CASES + [(name, "AB\\PCDE", {"attachment_point": point + 1}, 2, True)
                     for point, name in enumerate(ATTACHMENTS)]
    report = []
    for index, (layer, contents, attributes, lines, same) in enumerate(cases):
        doc.layers.add(layer)
        dxfattribs = {"style": "TTF", "layer": layer, "char_height": 2.5,
                      "insert": (100.0 * (index % 6), -40.0 * (index // 6), 0.0)}
        dxfattribs.update(attributes)
        msp.add_mtext(contents, dxfattribs=dxfattribs)
        report.append({"layer": layer, "lines": lines, "ezdxf": same})
    for index, (layer, contents, attributes, reason) in enumerate(KEPT):
        doc.layers.add(layer)
        dxfattribs = {"style": "TTF", "layer": layer, "char_height": 2.5, "insert": (100.0 * index, 100.0, 0.0)}
        dxfattribs.update(attributes)
        mtext = msp.add_mtext(contents, dxfattribs=dxfattribs)
        if layer == "background":
            mtext.set_bg_color(2)
        report.append({"layer": layer, "kept": reason})
    doc.saveas(sys.argv[1])
    print(json.dumps(report))


if __name__ == "__main__":
    main()
