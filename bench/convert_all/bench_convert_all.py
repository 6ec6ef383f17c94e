#!/usr/bin/python3
"""Times rimtext-cli --convert-all against ezdxf's text2path on one drawing.

bench_convert_all.py RIMTEXT-CLI [--texts 1000] [--repeat 3] [--keep DIR]

The drawing holds N TEXT entities, mixed Japanese and Latin, at a spread of
rotations, heights and alignments, in two styles (IPAGothic and IPAMincho,
each named by its font file). Rimtext converts it with --convert-all -o;
ezdxf converts the same drawing with text2path.explode (every TEXT into
closed LWPOLYLINE contours, the nearest it offers to outline lettering,
the same fonts added to its font table) and saves it. Both are timed as
whole runs, from reading the drawing to the converted drawing on disk; the
best of --repeat runs counts. Prints the time per TEXT of each and the
ratio. With --memory it runs rimtext-cli alone, once, and reports its time
and peak resident memory against the drawing's size (--texts 10000 for
the large drawing). (A script rather than a Google
Benchmark program: both sides are whole processes, one of them Python.)"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import ezdxf
from ezdxf.enums import TextEntityAlignment

WORDS = ["袋文字", "Rimtext", "図面 A-1", "ABC", "寸法 123", "Outline", "東京都", "Mk.2 型"]
ALIGNMENTS = [None, None, None, TextEntityAlignment.CENTER, TextEntityAlignment.RIGHT,
              TextEntityAlignment.MIDDLE]


def make_drawing(path, count):
    doc = ezdxf.new("R2010")
    doc.styles.add("GOTHIC", font="ipag.ttf")
    doc.styles.add("MINCHO", font="ipam.ttf")
    msp = doc.modelspace()
    for i in range(count):
        x, y = (i % 40) * 120.0, (i // 40) * 40.0
        text = msp.add_text(WORDS[i % len(WORDS)], dxfattribs={
            "style": "GOTHIC" if i % 2 else "MINCHO", "height": 5.0 + (i % 4) * 2.5,
            "rotation": (i * 15) % 360, "layer": "L%d" % (i % 3)})
        alignment = ALIGNMENTS[i % len(ALIGNMENTS)]
        if alignment is None:
            text.dxf.insert = (x, y)
        else:
            text.set_placement((x, y), align=alignment)
    doc.saveas(path)


def ezdxf_convert(source, target):
    """text2path's whole-drawing conversion, in this process."""
    from ezdxf.addons import text2path
    from ezdxf.tools import fonts
    from ezdxf.tools import _matplotlib_font_support as support
    for ttf, family in (("ipag.ttf", "IPAGothic"), ("ipam.ttf", "IPAMincho")):
        face = fonts.FontFace(ttf=ttf, family=family, style="normal", stretch="normal", weight=400)
        fonts.font_face_cache[fonts.cache_key(ttf)] = face
        fonts.font_measurement_cache[fonts.cache_key(ttf)] = support.get_font_measurements(face)
    start = time.perf_counter()
    doc = ezdxf.readfile(source)
    msp = doc.modelspace()
    for text in list(msp.query("TEXT")):
        text2path.explode(text, kind=text2path.Kind.LWPOLYLINES, target=msp)
    doc.saveas(target)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--texts", type=int, default=1000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep")
    parser.add_argument("--memory", action="store_true")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        folder = options.keep or folder
        drawing = os.path.join(folder, "bench.dxf")
        make_drawing(drawing, options.texts)
        if options.memory:
            # GNU time reports the peak of the program alone: a child of
            # this process would count the interpreter it was forked from.
            start = time.perf_counter()
            result = subprocess.run(["/usr/bin/time", "-f", "%M", options.cli, "--convert-all", drawing, "-o",
                                     os.path.join(folder, "memory.dxf")],
                                    check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            elapsed = time.perf_counter() - start
            peak = int(result.stderr.strip().splitlines()[-1])  # KiB
            print("rimtext-cli on %d TEXT: %.3f s, peak memory %.1f MiB, the drawing %.1f MiB" %
                  (options.texts, elapsed, peak / 1024.0, os.path.getsize(drawing) / 1048576.0))
            return
        rimtext, python = [], []
        for run in range(options.repeat):
            out = os.path.join(folder, "rimtext-%d.dxf" % run)
            start = time.perf_counter()
            subprocess.run([options.cli, "--convert-all", drawing, "-o", out], check=True,
                           stdout=subprocess.DEVNULL)
            rimtext.append(time.perf_counter() - start)
            # A fresh process each time, timed whole as the command-line
            # tool is: the interpreter's start and ezdxf's import count.
            start = time.perf_counter()
            subprocess.run([sys.executable, __file__, options.cli, "--ezdxf-only", drawing,
                            os.path.join(folder, "ezdxf-%d.dxf" % run)], check=True, capture_output=True)
            python.append(time.perf_counter() - start)
        best_rimtext, best_python = min(rimtext), min(python)
        n = options.texts
        print("TEXT entities: %d" % n)
        print("rimtext-cli --convert-all: %.3f s, %.3f ms per TEXT" % (best_rimtext, 1000 * best_rimtext / n))
        print("ezdxf text2path:           %.3f s, %.3f ms per TEXT" % (best_python, 1000 * best_python / n))
        print("ratio (ezdxf / rimtext):   %.2f" % (best_python / best_rimtext))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[2] == "--ezdxf-only":
        print(ezdxf_convert(sys.argv[3], sys.argv[4]))
    else:
        main()
