#!/usr/bin/python3
"""Compares a drawing after --convert-all with the drawing before it:
check_convert_all.py BEFORE.dxf AFTER.dxf

Prints JSON: the model space's TEXT and MTEXT left, the block's TEXT, the
audit's errors, and per layer (one case a layer) the POLYLINE count, the
lettering's extents and the extents ezdxf's text2path gives the TEXT that
was there before."""

import json
import re
import sys

import ezdxf
from ezdxf.addons import text2path
from ezdxf.math import BoundingBox
from ezdxf.tools import fonts


def add_installed_font(ttf, family):
    """ezdxf's font table knows its bundled fonts only: an installed face
    that a style names by its file is added for this run."""
    from ezdxf.tools import _matplotlib_font_support as support
    face = fonts.FontFace(ttf=ttf, family=family, style="normal", stretch="normal", weight=400)
    fonts.font_face_cache[fonts.cache_key(ttf)] = face
    fonts.font_measurement_cache[fonts.cache_key(ttf)] = support.get_font_measurements(face)


def text_extents(text):
    # An R12 drawing keeps characters beyond ASCII as \U+XXXX escapes,
    # which a CAD shows as the characters.
    text.dxf.text = re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text.dxf.text)
    box = BoundingBox()
    for path in text2path.make_paths_from_entity(text):
        box.extend(path.flattening(0.01))
    return [box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y] if box.has_data else None


def main():
    add_installed_font("ipag.ttf", "IPAGothic")
    before = ezdxf.readfile(sys.argv[1])
    after = ezdxf.readfile(sys.argv[2])
    msp = after.modelspace()
    auditor = after.audit()
    layers = {}
    for text in before.modelspace().query("TEXT"):
        layers[text.dxf.layer] = {"ezdxf": text_extents(text), "polylines": 0, "lines": 0, "lettering": None}
    for entity in msp:
        case = layers.get(entity.dxf.layer)
        if case is None or entity.dxftype() not in ("POLYLINE", "LWPOLYLINE", "LINE"):
            continue
        if entity.dxftype() == "POLYLINE":
            points = list(entity.points())
        elif entity.dxftype() == "LWPOLYLINE":
            points = [(x, y, 0) for x, y in entity.get_points("xy")]
        else:
            points = [entity.dxf.start, entity.dxf.end]
        case["lines" if entity.dxftype() == "LINE" else "polylines"] += 1
        box = BoundingBox(points)
        if case["lettering"] is not None:
            box.extend([case["lettering"][:2] + [0], case["lettering"][2:] + [0]])
        case["lettering"] = [box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y]
    print(json.dumps({
        "texts": len(msp.query("TEXT")),
        "mtexts": len(msp.query("MTEXT")),
        "block_texts": len(after.blocks.get("BLOCKTEXT").query("TEXT")),
        "audit_errors": len(auditor.errors),
        "layers": layers,
    }, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()
