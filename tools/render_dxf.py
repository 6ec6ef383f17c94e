#!/usr/bin/python3
"""Renders a DXF file to a PNG image with ezdxf's drawing add-on.

Usage: tools/render_dxf.py INPUT.dxf OUTPUT.png [--width PIXELS]

Files are read as a CAD on a Japanese desktop reads them (dxfread.py):
Rimtext's own files (Shift_JIS layer names, no $DWGCODEPAGE) and drawings
the stand-in host writes (\\U+XXXX escapes for characters their code page
lacks) alike. The picture is framed to the drawing's extents, dark lines on
white.
"""
import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf import bbox  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dxfread import read_dxf  # noqa: E402


def main() -> int:
    parser = argparse.ArgumentParser(description="Renders a DXF file to a PNG image.")
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--width", type=int, default=1200, help="width of the picture in pixels")
    options = parser.parse_args()

    doc = read_dxf(options.source)
    msp = doc.modelspace()
    extents = bbox.extents(msp)
    aspect = 0.4
    if extents.has_data and extents.size.x > 0:
        aspect = min(max(extents.size.y / extents.size.x, 0.1), 2.0)
    dpi = 100
    figure = plt.figure(figsize=(options.width / dpi, options.width * aspect / dpi), dpi=dpi)
    axes = figure.add_axes([0.02, 0.04, 0.96, 0.92])
    # Every entity in one colour (7: black on a white sheet), whatever its
    # layer's colour.
    for layer in doc.layers:
        layer.color = 7
    context = RenderContext(doc)
    context.set_current_layout(msp)
    context.current_layout_properties.set_colors("#ffffff")
    # The picture keeps the width asked for: by default the backend sizes the
    # figure itself once the drawing is in.
    backend = MatplotlibBackend(axes, adjust_figure=False)
    Frontend(context, backend).draw_layout(msp, finalize=True, layout_properties=context.current_layout_properties)
    figure.savefig(options.target, facecolor="white")
    return 0


if __name__ == "__main__":
    sys.exit(main())
