"""The Windows window's DXF-mode run set beside rimtext-cli on Linux.

Runs the process test that drives rimtext.exe under Wine by messages
(RunningWindowTest.DxfModeRunByMessages), keeps the file it made, opens it
with ezdxf and audits it, then has rimtext-cli on Linux letter the same
settings and compares the two: the same entities in the same order, each
POLYLINE with the same number of vertices and every vertex within 5e-4 of
the text height (Wine's GDI hands over outlines in full 16.16 values where
FreeType rounds to 1/64), each hatch LINE on the same row with both ends
within as much of the other's outline (where an edge runs nearly along a
hatch row, a shift of the outline far below the tolerance moves the
crossing along the row by more).

Usage: check_window_dxf.py --wine-run TOOL --tests EXE --linux-cli CLI
Exit 0 when all holds, 77 (skipped) where the Linux tool is not built.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from dxfread import read_dxf  # noqa: E402

SKIPPED = 77


def entities(doc):
    """(type, layer, points) of every entity in model space, in order."""
    out = []
    for entity in doc.modelspace():
        kind = entity.dxftype()
        if kind == "POLYLINE":
            points = [(v.dxf.location.x, v.dxf.location.y) for v in entity.vertices]
        elif kind == "LINE":
            points = [(entity.dxf.start.x, entity.dxf.start.y), (entity.dxf.end.x, entity.dxf.end.y)]
        else:
            points = []
        out.append((kind, entity.dxf.layer, points))
    return out


def distance(point, segment):
    (ax, ay), (bx, by) = segment
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((point[0] - ax) * dx + (point[1] - ay) * dy) / length))
    return math.hypot(ax + t * dx - point[0], ay + t * dy - point[1])


def audited(path):
    doc = read_dxf(path)
    auditor = doc.audit()
    if auditor.has_errors:
        raise SystemExit("ezdxf audit of %s: %s" % (path, "; ".join(e.message for e in auditor.errors)))
    return doc


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--tests", required=True)
    parser.add_argument("--linux-cli", required=True)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        kept = os.path.join(folder, "window.dxf")
        windows_name = subprocess.run(["winepath", "-w", kept], check=True, capture_output=True,
                                      text=True).stdout.strip()
        environment = dict(os.environ, RIMTEXT_KEEP_WINDOW_DXF=windows_name)
        run = subprocess.run([options.wine_run, options.tests, "--gtest_filter=RunningWindowTest.DxfModeRunByMessages"],
                             env=environment, capture_output=True, text=True, errors="replace")
        print(run.stdout[-4000:])
        if run.returncode != 0:
            print(run.stderr[-4000:])
            print("the window's run failed")
            return 1
        if "[  SKIPPED ]" in run.stdout:
            print("skipped: Wine could not show the window (no display)")
            return SKIPPED
        if not os.path.exists(kept):
            print("the window's run left no file")
            return 1
        window = entities(audited(kept))
        print("window: %d entities, ezdxf audit clean" % len(window))

        if not os.access(options.linux_cli, os.X_OK):
            print("not compared: %s is not built (build the Linux tree first)" % options.linux_cli)
            return SKIPPED
        with open(kept + ".args", encoding="utf-8") as lines:
            arguments = [line.rstrip("\n") for line in lines if line.rstrip("\n")]
        linux_file = os.path.join(folder, "linux.dxf")
        subprocess.run([options.linux_cli, "-o", linux_file] + arguments, check=True)
        linux = entities(audited(linux_file))
        height = abs(float(arguments[arguments.index("--height") + 1]))
        tolerance = 5e-4 * height

        outline = [segment for kind, _, points in linux if kind == "POLYLINE"
                   for segment in zip(points, points[1:] + points[:1])]
        problems = []
        if [e[0] for e in window] != [e[0] for e in linux]:
            problems.append("entity types differ: window %s, Linux %s" % (
                {k: [e[0] for e in window].count(k) for k in {e[0] for e in window}},
                {k: [e[0] for e in linux].count(k) for k in {e[0] for e in linux}}))
        else:
            vertices = rows = ends = 0.0
            for index, (a, b) in enumerate(zip(window, linux)):
                if a[1] != b[1]:
                    problems.append("entity %d: layer %r against %r" % (index, a[1], b[1]))
                if len(a[2]) != len(b[2]):
                    problems.append("entity %d (%s): %d points against %d" % (index, a[0], len(a[2]), len(b[2])))
                    continue
                for p, q in zip(a[2], b[2]):
                    if a[0] == "LINE":
                        rows = max(rows, abs(p[1] - q[1]))
                        ends = max(ends, min(distance(p, segment) for segment in outline))
                    else:
                        vertices = max(vertices, abs(p[0] - q[0]), abs(p[1] - q[1]))
            for what, worst in (("vertices", vertices), ("hatch rows", rows), ("hatch ends from the outline", ends)):
                if worst > tolerance:
                    problems.append("%s %.6f apart, more than %.6f" % (what, worst, tolerance))
            print("same %d entities as rimtext-cli on Linux; vertices at most %.6f apart, hatch rows %.6f, "
                  "hatch ends %.6f from the outline (tolerance %.6f)" % (len(window), vertices, rows, ends, tolerance))
        for problem in problems[:20]:
            print(problem)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
