"""Opens a DXF file with ezdxf and runs its audit; exit 0 when both pass.

Usage: check_dxf.py FILE [--summary]
Files are read as a CAD on a Japanese desktop reads them (tools/dxfread.py).
With --summary a JSON summary (entity counts by type, layers, extents of
the vertices and lines) is printed on success.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from dxfread import read_dxf  # noqa: E402


def main() -> int:
    path = sys.argv[1]
    try:
        doc = read_dxf(path)
    except Exception as error:  # noqa: BLE001 - any refusal is a failure here
        print(f"ezdxf.readfile failed: {error!r}")
        return 1
    auditor = doc.audit()
    if auditor.has_errors:
        for error in auditor.errors:
            print(f"audit error: {error.message}")
        return 1
    if "--summary" in sys.argv:
        counts = {}
        layers = set()
        ys = []
        for entity in doc.modelspace():
            counts[entity.dxftype()] = counts.get(entity.dxftype(), 0) + 1
            layers.add(entity.dxf.layer)
            if entity.dxftype() == "POLYLINE":
                ys.extend(v.dxf.location.y for v in entity.vertices)
        print(json.dumps({"counts": counts, "layers": sorted(layers),
                          "max_vertex_y": max(ys) if ys else None}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
