#!/usr/bin/python3
"""Times one 255-character Japanese line through rimtext-cli against ezdxf's text2path.

bench_line_vs_ezdxf.py RIMTEXT-CLI [--rounds 5] [--runs 20] [--keep DIR] [--floor PROGRAM]

Both sides are whole processes, as a user would start them: rimtext-cli
writes the line in its default face (ＭＳ Ｐ明朝, IPAPMincho) to a DXF file;
a fresh Python process imports ezdxf, puts the same line as a TEXT in
IPAPMincho into a new drawing, explodes it with text2path into closed
LWPOLYLINE contours (the nearest ezdxf offers to outline lettering) and
saves the drawing. The font is handed to ezdxf's font table beforehand, so
that ezdxf does not scan the system's fonts.

The runs are interleaved: each round runs rimtext-cli --runs/2 times, ezdxf
once, then rimtext-cli --runs/2 times more, so that a busy machine weighs on
both alike. The medians count; the ratio is ezdxf's median over
rimtext-cli's. rimtext-cli runs twice before the timing, as a user's
earlier runs have, so that its font cache is in place. (A script rather
than a Google Benchmark program: one side is a Python process.)

--floor names bench_startup_floor (built beside bench_startup): the least
program that does the run's work, loading the line's glyphs from the same
face and writing a file of rimtext-cli's output size, synced. It runs turn
about with rimtext-cli, and ezdxf's median over its median is the highest
ratio any program could show on this machine."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

PATTERN = "いろはにほへとちりぬるをわかよたれそつねならむ袋文字輪郭線曲線分割数傾斜角度横幅係数漢字仮名"
LINE = (PATTERN * (255 // len(PATTERN) + 1))[:255]


def ezdxf_line(target):
    """The line through text2path, in this process."""
    import ezdxf
    from ezdxf.addons import text2path
    from ezdxf.tools import fonts
    from ezdxf.tools import _matplotlib_font_support as support
    face = fonts.FontFace(ttf="ipamp.ttf", family="IPAPMincho", style="normal", stretch="normal", weight=400)
    fonts.font_face_cache[fonts.cache_key("ipamp.ttf")] = face
    fonts.font_measurement_cache[fonts.cache_key("ipamp.ttf")] = support.get_font_measurements(face)
    doc = ezdxf.new("R2000")
    doc.styles.add("MINCHO", font="ipamp.ttf")
    msp = doc.modelspace()
    text = msp.add_text(LINE, dxfattribs={"style": "MINCHO", "height": 10.0})
    text2path.explode(text, kind=text2path.Kind.LWPOLYLINES, target=msp)
    doc.saveas(target)


def timed(argv, env=None):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=20, help="rimtext-cli runs per round")
    parser.add_argument("--keep", help="a folder to keep both files in (made when missing)")
    parser.add_argument("--floor", help="bench_startup_floor, to time the floor under the run beside it")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        if options.keep:
            os.makedirs(options.keep, exist_ok=True)
            folder = options.keep
        rimtext_out = os.path.join(folder, "rimtext.dxf")
        ezdxf_out = os.path.join(folder, "ezdxf.dxf")
        cli = [options.cli, LINE, "-o", rimtext_out]
        python = [sys.executable, os.path.abspath(__file__), "--ezdxf-only", ezdxf_out]
        # As a user's earlier runs: the second keeps the face lookup's answer
        # where the first found the program or its fonts too fresh to keep it.
        subprocess.run(cli, check=True, stdout=subprocess.DEVNULL)
        time.sleep(2.1)
        subprocess.run(cli, check=True, stdout=subprocess.DEVNULL)
        floor_run = None
        if options.floor:
            face = subprocess.run(["fc-match", "-f", "%{file}", "IPAPMincho"], check=True,
                                  capture_output=True, text=True).stdout
            floor_run = [options.floor, face, LINE, str(os.path.getsize(rimtext_out)),
                         os.path.join(folder, "floor.dxf")]
        rimtext, ezdxf, floor = [], [], []
        half = max(1, options.runs // 2)

        def cli_runs():
            for _ in range(half):
                rimtext.append(timed(cli))
                if floor_run:
                    floor.append(timed(floor_run))

        for _ in range(options.rounds):
            cli_runs()
            ezdxf.append(timed(python))
            cli_runs()
        r, e = statistics.median(rimtext), statistics.median(ezdxf)
        print("255 characters, whole processes (median of %d and %d runs)" % (len(rimtext), len(ezdxf)))
        print("rimtext-cli:              %8.1f ms" % (1000 * r))
        print("ezdxf text2path:          %8.1f ms" % (1000 * e))
        print("ratio (ezdxf / rimtext):  %8.1f" % (e / r))
        if floor:
            f = statistics.median(floor)
            print("floor (glyphs and file):  %8.1f ms" % (1000 * f))
            print("ratio (ezdxf / floor):    %8.1f" % (e / f))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--ezdxf-only":
        ezdxf_line(sys.argv[2])
    else:
        main()
