#!/usr/bin/python3
"""compare_lettering_readers.py RIMTEXT-HOST FILE.dxf: exits 0 when the
stand-in host's quick reader of lettering files takes FILE as ezdxf's full
read does (same entities, layers and points), 1 otherwise."""

import importlib.machinery
import importlib.util
import sys


def main():
    loader = importlib.machinery.SourceFileLoader("rimtext_host", sys.argv[1])
    spec = importlib.util.spec_from_loader("rimtext_host", loader)
    host = importlib.util.module_from_spec(spec)
    loader.exec_module(host)

    def entities(doc):
        return [(e.dxftype(), e.dxf.get("layer"),
                 [tuple(p) for p in (e.points() if e.dxftype() == "POLYLINE" else (e.dxf.start, e.dxf.end))])
                for e in doc.modelspace()]

    quick = host.read_plain_lettering(sys.argv[2])
    if quick is None:
        print("the quick reader refused the file")
        return 1
    full = entities(host.read_dxf(sys.argv[2]))
    if entities(quick) != full:
        print("the readers differ")
        return 1
    print("%d entities alike" % len(full))
    return 0


if __name__ == "__main__":
    sys.exit(main())
