#!/usr/bin/python3
"""Prints a DXF drawing's modelspace as JSON for the host tests:
inspect_drawing.py FILE.dxf. A file without a code page is read as CP932,
as the host reads the lettering files."""

import json
import sys

import ezdxf


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        head = f.read(65536)
    doc = ezdxf.readfile(path) if b"$DWGCODEPAGE" in head else ezdxf.readfile(path, encoding="cp932")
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
    print(json.dumps({"clayer": doc.header.get("$CLAYER", "0"), "entities": entities},
                     ensure_ascii=False))


if __name__ == "__main__":
    main()
