#!/usr/bin/python3
"""compare_lettering_readers.py RIMTEXT-HOST FILE.dxf: exits 0 when the
stand-in host's quick reader of lettering files takes FILE as ezdxf's full
read does (same entities, layers and points), 1 otherwise."""

import importlib
import runpy
import sys


def load_host(path):
    """The stand-in host's drawing module, from the package that the launcher
    at `path` finds."""
    runpy.run_path(path, run_name="rimtext_host_launcher")["load_package"](path)
    return importlib.import_module("standin_host.drawing")


def main():
    host = load_host(sys.argv[1])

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
