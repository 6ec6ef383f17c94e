#!/usr/bin/python3
"""Renders a DXF file to a PNG image with ezdxf's drawing add-on.

Usage: tools/render_dxf.py INPUT.dxf OUTPUT.png
Our files carry Shift_JIS layer names without $DWGCODEPAGE; they are read
as cp932.
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import ezdxf  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402


def main() -> int:
    source, target = sys.argv[1], sys.argv[2]
    doc = ezdxf.readfile(source, encoding="cp932")
    figure = plt.figure(figsize=(10, 4), dpi=120)
    axes = figure.add_axes([0, 0, 1, 1])
    context = RenderContext(doc)
    Frontend(context, MatplotlibBackend(axes)).draw_layout(doc.modelspace(), finalize=True)
    figure.savefig(target, facecolor="white")
    return 0


if __name__ == "__main__":
    sys.exit(main())
