"""Reads an SVG file of Rimtext's with a real XML reader and checks it.

Usage: check_svg.py SVG [--dxf DXF] [--layer NAME] [--render PNG]

Always: the root is an SVG element whose width and height in mm are the
viewBox's size, the layer group holds paths only, every outline subpath is
closed, and the viewBox holds every point. With --dxf: the outline
subpaths are the file's POLYLINEs and the hatch segments its LINEs, in the
same order, point for point within the printed precision, y negated. With
--layer: the group's inkscape:label is NAME (and so is the DXF layer).
With --render: rsvg-convert draws the file into PNG at 96 dpi; the picture
must be the size in mm, and its ink must reach within a few pixels of
every edge (the viewBox fits the lettering, y turned the right way).
A JSON summary is printed on success; exit 1 with the reason otherwise.
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

SVG = "{http://www.w3.org/2000/svg}"
INKSCAPE = "{http://www.inkscape.org/namespaces/inkscape}"
NUMBER = r"-?(?:0|[1-9][0-9]*)(?:\.[0-9]*[1-9])?"  # no trailing zeros, no "-0"
TOLERANCE = 5e-7


class Failure(Exception):
    pass


def parse_path(d):
    """The d attribute as (command, x, y) triples and Z."""
    items = []
    at = 0
    while at < len(d):
        if d[at] == "Z":
            items.append(("Z",))
            at += 1
            if at < len(d) and d[at] == " ":
                at += 1
            continue
        match = re.compile(r"([ML])(" + NUMBER + r") (" + NUMBER + r")").match(d, at)
        if not match:
            raise Failure(f"path data not understood at {at}: {d[at:at + 40]!r}")
        if match.group(2) == "-0" or match.group(3) == "-0":
            raise Failure("a number is written -0")
        items.append((match.group(1), float(match.group(2)), float(match.group(3))))
        at = match.end()
    return items


def read_svg(path):
    root = ET.parse(path).getroot()
    if root.tag != SVG + "svg":
        raise Failure(f"root element is {root.tag}")
    box = [float(v) for v in root.get("viewBox").split(" ")]
    width, height = root.get("width"), root.get("height")
    if not (width.endswith("mm") and height.endswith("mm")):
        raise Failure(f"width {width} and height {height} are not in mm")
    view_width, view_height = root.get("viewBox").split(" ")[2:]
    if width[:-2] != view_width or height[:-2] != view_height:
        raise Failure(f"size {width} x {height} is not the viewBox's {view_width} x {view_height}")
    groups = list(root)
    if len(groups) != 1 or groups[0].tag != SVG + "g":
        raise Failure("the root does not hold exactly one group")
    group = groups[0]
    contours, segments = [], []
    for element in group:
        if element.tag != SVG + "path":
            raise Failure(f"the group holds a {element.tag}")
        items = parse_path(element.get("d"))
        if element.get("class") == "hatch":
            if len(items) % 2 or any(items[i][0] != "M" or items[i + 1][0] != "L" for i in range(0, len(items), 2)):
                raise Failure("a hatch path is not M/L pairs")
            segments.extend((items[i][1:], items[i + 1][1:]) for i in range(0, len(items), 2))
        else:
            current = None
            for item in items:
                if item[0] == "M":
                    if current is not None:
                        raise Failure("an outline subpath is not closed")
                    current = [item[1:]]
                elif item[0] == "L":
                    if current is None:
                        raise Failure("L before M")
                    current.append(item[1:])
                else:
                    contours.append(current)
                    current = None
            if current is not None:
                raise Failure("an outline path ends unclosed")
    points = [p for c in contours for p in c] + [p for s in segments for p in s]
    x0, y0, w, h = box
    for x, y in points:
        if not (x0 <= x <= x0 + w and y0 <= y <= y0 + h):
            raise Failure(f"point ({x}, {y}) lies outside the viewBox {box}")
    return {"box": box, "width_mm": float(width[:-2]), "height_mm": float(height[:-2]),
            "label": group.get(INKSCAPE + "label"), "id": group.get("id"),
            "contours": contours, "segments": segments}


def close(a, b):
    return abs(a[0] - b[0]) <= TOLERANCE and abs(a[1] - b[1]) <= TOLERANCE


def compare_with_dxf(svg, path):
    from dxfread import read_dxf
    doc = read_dxf(path)
    polylines, lines, layers = [], [], set()
    for entity in doc.modelspace():
        layers.add(entity.dxf.layer)
        if entity.dxftype() == "POLYLINE":
            polylines.append([(v.dxf.location.x, -v.dxf.location.y) for v in entity.vertices])
        elif entity.dxftype() == "LINE":
            lines.append(((entity.dxf.start.x, -entity.dxf.start.y), (entity.dxf.end.x, -entity.dxf.end.y)))
    if len(polylines) != len(svg["contours"]):
        raise Failure(f"{len(svg['contours'])} contours in the SVG, {len(polylines)} POLYLINEs in the DXF")
    for n, (contour, polyline) in enumerate(zip(svg["contours"], polylines)):
        if len(contour) != len(polyline) or not all(map(close, contour, polyline)):
            raise Failure(f"contour {n} differs from its POLYLINE")
    if len(lines) != len(svg["segments"]):
        raise Failure(f"{len(svg['segments'])} hatch segments in the SVG, {len(lines)} LINEs in the DXF")
    for n, (segment, line) in enumerate(zip(svg["segments"], lines)):
        if not (close(segment[0], line[0]) and close(segment[1], line[1])):
            raise Failure(f"hatch segment {n} {segment} differs from its LINE {line}")
    return layers


def check_render(svg, svg_path, png_path):
    import matplotlib.image
    subprocess.run(["rsvg-convert", "--background-color", "white", "-o", png_path, svg_path], check=True)
    image = matplotlib.image.imread(png_path)
    height, width = image.shape[:2]
    want_width, want_height = svg["width_mm"] / 25.4 * 96, svg["height_mm"] / 25.4 * 96
    if abs(width - want_width) > 1 or abs(height - want_height) > 1:
        raise Failure(f"rendered {width} x {height} px, {want_width:.1f} x {want_height:.1f} expected at 96 dpi")
    ink = image[:, :, :3].mean(axis=2) < 0.75
    rows, columns = ink.any(axis=1).nonzero()[0], ink.any(axis=0).nonzero()[0]
    if len(rows) == 0:
        raise Failure("nothing is drawn")
    gaps = [int(rows[0]), int(height - 1 - rows[-1]), int(columns[0]), int(width - 1 - columns[-1])]
    if max(gaps) > 3:
        raise Failure(f"the ink stays {gaps} px (top, bottom, left, right) from the edges")
    return {"png": [width, height], "gaps": gaps}


def main():
    args = sys.argv[1:]
    options = {}
    while len(args) > 1 and args[-2].startswith("--"):
        options[args[-2]] = args[-1]
        args = args[:-2]
    try:
        svg = read_svg(args[0])
        summary = {"contours": len(svg["contours"]), "points": sum(map(len, svg["contours"])),
                   "segments": len(svg["segments"]), "label": svg["label"], "id": svg["id"]}
        if "--layer" in options and svg["label"] != options["--layer"]:
            raise Failure(f"label {svg['label']!r}, not {options['--layer']!r}")
        if "--dxf" in options:
            layers = compare_with_dxf(svg, options["--dxf"])
            if layers and layers != {svg["label"]}:
                raise Failure(f"DXF layers {layers}, SVG label {svg['label']!r}")
        if "--render" in options:
            summary.update(check_render(svg, args[0], options["--render"]))
    except (Failure, ET.ParseError, subprocess.CalledProcessError) as error:
        print(f"check_svg: {error}")
        return 1
    print(json.dumps(summary, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
