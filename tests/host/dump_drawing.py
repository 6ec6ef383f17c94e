#!/usr/bin/python3
"""Prints a DXF drawing's modelspace as JSON for the host tests:
dump_drawing.py FILE.dxf, read as a CAD on a Japanese desktop reads it."""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from dxfread import read_dxf  # noqa: E402


def main():
    path = sys.argv[1]
    doc = read_dxf(path)
    entities = []
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "layer": e.dxf.get("layer", "0"), "handle": e.dxf.handle}
        if e.dxftype() == "POLYLINE":
            item["points"] = [[p.x, p.y] for p in e.points()]
            item["closed"] = e.is_closed
        elif e.dxftype() == "LINE":
            item["points"] = [[e.dxf.start.x, e.dxf.start.y], [e.dxf.end.x, e.dxf.end.y]]
        elif e.dxftype() == "TEXT":
            item["text"] = e.dxf.text
        entities.append(item)
    print(json.dumps({"clayer": doc.header.get("$CLAYER", "0"), "acadver": doc.dxfversion, "entities": entities},
                     ensure_ascii=False))


if __name__ == "__main__":
    main()
