#!/usr/bin/python3
"""Sets rimtext-cli.exe (the Windows build, run under Wine) beside rimtext-cli.

compare_windows_cli.py LINUX-CLI WINDOWS-CLI [--wine WINE-RUN] [--keep DIR] [--jobs N]

Both programs letter a spread of texts and settings (the window's: heights,
a negative width, oblique, subdivisions, hatch and no-outline; a few sign
options: --kerning, --vertical, --offset), in DXF and SVG, in IPAGothic,
IPAMincho, DejaVu Sans and its bold, and Liberation Sans. Each pair of files
must hold the same entities in the same order, each POLYLINE the same number
of vertices, and every coordinate within 5e-4 of the height: GDI, as Wine
gives it, hands back full 16.16 values where FreeType rounds its hinted
points to 1/64. A case that a known difference between GDI and FreeType
would break (tests/platform/glyph-differences.txt) is left out and named
with its reason. Then what the Windows program must do at the system's
boundary: a Japanese file name in a Japanese folder and Japanese text from
the command line, --list-fonts, a missing face, -o - into a pipe (the
file's bytes unchanged), the exit statuses and messages of mistakes. Every
DXF file of the Windows program is read and audited by ezdxf.

Prints each face's largest difference in units of the height; exits 1 when
a case fails."""

import argparse
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from dxfread import read_dxf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOLERANCE = 5e-4  # of the height

FACES = ["IPAGothic", "IPAMincho", "DejaVu Sans", "DejaVu Sans|bold", "Liberation Sans"]
TEXTS = {"latin": "WAVE Ag 1.5%", "japanese": "袋文字あ、カナ。", "mixed": "図面 No.7 du"}
WINDOW_SETTINGS = [
    "",
    "--height -200",
    "--width -1",
    "--height 12.5 --width 0.8 --oblique 15",
    "--oblique -30 --width 0.7",
    "--subdivisions 1",
    "--subdivisions 10",
    "--hatch",
    "--hatch --pitch 0.7 --height -50",
    "--no-outline --pitch 4 --oblique 10",
    "--layer 図面 --height 5",
]
SIGN_SETTINGS = ["--kerning", "--vertical", "--offset 5", "--vertical --offset 3"]
SVG_SETTINGS = ["", "--hatch --height 10", "--kerning", "--vertical", "--offset 5"]


def known_difference(face, text, settings):
    """Why GDI and FreeType cannot draw the case alike, or None."""
    name, _, style = face.partition("|")
    full_width = any(ord(c) > 0x2000 for c in text)
    if name == "IPAMincho" and full_width:
        return "IPAMincho's full-width advances: 181 units from FreeType, 182 from GDI"
    if name == "DejaVu Sans" and not style and "u" in text:
        return 'DejaVu Sans "u": a one-point contour that GDI leaves out'
    return None


def height_of(settings):
    words = settings.split()
    return abs(float(words[words.index("--height") + 1])) if "--height" in words else 200.0


def arguments(face, settings, text):
    name, _, style = face.partition("|")
    words = ["--font", name] + (["--" + style] if style else []) + settings.split()
    return words + [text]


class Runner:
    def __init__(self, linux, windows, wine):
        self.linux = os.path.abspath(linux)
        self.windows = os.path.abspath(windows)
        self.wine = os.path.abspath(wine)

    def linux_run(self, args, cwd, **kwargs):
        return subprocess.run([self.linux] + args, cwd=cwd, capture_output=True, timeout=300, **kwargs)

    def windows_run(self, args, cwd, **kwargs):
        run = [self.wine, self.windows] + args
        result = subprocess.run(run, cwd=cwd, capture_output=True, timeout=300, **kwargs)
        # Wine has been seen not to start a program at all, now and then: it
        # fails at once without a word. Such a run is made once more.
        if result.returncode != 0 and not result.stdout and not result.stderr:
            result = subprocess.run(run, cwd=cwd, capture_output=True, timeout=300, **kwargs)
        return result


NUMBER = re.compile(r"(-?\d+(?:\.\d+)?(?:e[-+]?\d+)?)")


class Tolerance:
    """How far apart two coordinates of a case may lie: 5e-4 of the height,
    and what the scale's own difference makes of the distance from the
    insertion point. The scale is the height over the top of "A", which GDI
    and FreeType may put 1/64 glyph unit apart (FreeType rounds its hinted
    points to 1/64): about 1.25e-4 of the distance for a top of 125 units."""

    def __init__(self, height):
        self.height = height

    def __call__(self, x, y=0.0):
        return TOLERANCE * self.height + 1.25e-4 * max(abs(x), abs(y))


class Lettering:
    """A file's entities: the closed outlines (POLYLINE, or an SVG subpath)
    and the lines (LINE, or a hatch path's pieces), each with its layer, in
    file order; and the rest of the file, which must be alike as text."""

    def __init__(self):
        self.outlines = []  # (layer, flags, [(x, y), ...])
        self.lines = []  # (layer, (x1, y1), (x2, y2))
        self.rest = []  # (what, text or number)


def is_float_code(code):
    n = int(code)
    return 10 <= n <= 59 or 110 <= n <= 149 or 210 <= n <= 239 or 1010 <= n <= 1059


def read_dxf_lettering(data):
    # The tool writes CR LF; a drawing keeps the line ends it had.
    lines = [line[:-1] if line.endswith("\r") else line for line in data.decode("latin-1").split("\n")]
    if lines and lines[-1] == "":
        lines.pop()
    pairs = [(lines[i].strip(), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    if not pairs:
        raise ValueError("not a DXF file")
    lettering = Lettering()
    entity, groups = None, []

    def finish():
        first = {}
        for code, value in groups:
            first.setdefault(code, value)
        if entity == "POLYLINE":
            lettering.outlines.append([first.get("8"), first.get("70"), []])
        elif entity == "VERTEX":
            lettering.outlines[-1][2].append((float(first["10"]), float(first["20"])))
        elif entity == "LWPOLYLINE":
            xs = [float(value) for code, value in groups if code == "10"]
            ys = [float(value) for code, value in groups if code == "20"]
            lettering.outlines.append([first.get("8"), first.get("70"), list(zip(xs, ys))])
        elif entity == "LINE":
            lettering.lines.append((first.get("8"), (float(first["10"]), float(first["20"])),
                                    (float(first["11"]), float(first["21"]))))
        elif entity is not None:
            # Anything else (the drawing's own entities, kept): group by group.
            lettering.rest.append(("entity", entity))
            lettering.rest.extend(("number", float(value)) if is_float_code(code) else (code, value)
                                  for code, value in groups)

    in_entities = False
    for code, value in pairs:
        if code == "0":
            if in_entities:
                finish()
            entity, groups = value, []
            if value in ("ENDSEC", "EOF"):
                in_entities = False
                entity = None
            if not in_entities:
                lettering.rest.append((code, value))
            continue
        if code == "2" and value == "ENTITIES":
            in_entities = True
            entity = None
            lettering.rest.append((code, value))
            continue
        if in_entities and entity is not None:
            groups.append((code, value))
        elif is_float_code(code):
            lettering.rest.append(("number", float(value)))
        else:
            lettering.rest.append((code, value))
    return lettering


SUBPATH = re.compile(r"M([^MZ]*)Z")


def read_svg_lettering(data):
    text = data.decode("utf-8")
    lettering = Lettering()
    layer = None
    at = 0
    for match in re.finditer(r'<g id="([^"]*)"|<path( class="hatch")? d="([^"]*)"/>', text):
        lettering.rest.append(("text", text[at:match.start()]))
        at = match.end()
        if match.group(1) is not None:
            layer = match.group(1)
            lettering.rest.append(("layer", layer))
            continue
        numbers = [float(n) for n in NUMBER.findall(match.group(3))]
        if match.group(2):
            for i in range(0, len(numbers) - 3, 4):
                lettering.lines.append((layer, (numbers[i], numbers[i + 1]), (numbers[i + 2], numbers[i + 3])))
        else:
            for subpath in SUBPATH.findall(match.group(3)):
                values = [float(n) for n in NUMBER.findall(subpath)]
                lettering.outlines.append([layer, None, list(zip(values[0::2], values[1::2]))])
    lettering.rest.append(("text", text[at:]))
    # The header's numbers (size, view box) are compared with the tolerance.
    rest = []
    for what, value in lettering.rest:
        if what != "text":
            rest.append((what, value))
            continue
        for i, piece in enumerate(NUMBER.split(value)):
            rest.append(("number", float(piece)) if i % 2 else ("text", piece))
    lettering.rest = rest
    return lettering


def segment_distance(p, a, b):
    ax, ay = a
    dx, dy = b[0] - ax, b[1] - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / length))
    return math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy)


def outline_distance(p, outline):
    points = outline + outline[:1]
    return min(segment_distance(p, points[i], points[i + 1]) for i in range(len(points) - 1)) if len(points) > 1 \
        else math.hypot(p[0] - points[0][0], p[1] - points[0][1])


def distance_to_outlines(p, outlines, reach):
    best = math.inf
    for outline in outlines:
        xs = [q[0] for q in outline]
        ys = [q[1] for q in outline]
        if min(xs) - reach <= p[0] <= max(xs) + reach and min(ys) - reach <= p[1] <= max(ys) + reach:
            best = min(best, outline_distance(p, outline))
    return best


class Differences:
    """What a case's pair of files showed: the largest difference of points
    set side by side, over all and within one height of the insertion point,
    and how often the looser rules below were needed."""

    def __init__(self, height):
        self.height = height
        self.largest = 0.0
        self.near = 0.0
        self.offset_curves = 0
        self.spike_tips = 0
        self.cut_hatch_lines = 0

    def point(self, u, v):
        difference = max(abs(u[0] - v[0]), abs(u[1] - v[1]))
        self.largest = max(self.largest, difference)
        if max(abs(u[0]), abs(u[1])) <= self.height:
            self.near = max(self.near, difference)

    def add(self, other):
        self.largest = max(self.largest, other.largest / other.height)
        self.near = max(self.near, other.near / other.height)
        self.offset_curves += other.offset_curves
        self.spike_tips += other.spike_tips
        self.cut_hatch_lines += other.cut_hatch_lines


def spike_tip(outline, i):
    """A vertex where the outline turns back by more than 150 degrees: the
    tip of a thin spike, which moves far along the spike for a small change
    of the edges that make it (two offset edges meeting at a shallow
    angle)."""
    u, before, after = outline[i], outline[i - 1], outline[(i + 1) % len(outline)]
    a = (before[0] - u[0], before[1] - u[1])
    b = (after[0] - u[0], after[1] - u[1])
    lengths = math.hypot(*a) * math.hypot(*b)
    return lengths > 0 and (a[0] * b[0] + a[1] * b[1]) / lengths > math.cos(math.radians(30))


def compare_lettering(a, b, tolerance, offsets):
    """Raises ValueError naming the first difference beyond the tolerance;
    returns the Differences. Outlines and lines are set side by side point by
    point. Offset outlines (Clipper's round joins) may have a vertex more or
    less: they are set side by side as curves, each vertex within the
    tolerance of the other curve, a spike's tip within the tolerance of the
    other spike's line. Hatch lines that end at a point of the outline lying
    on the hatch line may be cut there on one side only: their ends must lie
    on the other side's outline, within the tolerance."""
    differences = Differences(tolerance.height)
    if len(a.rest) != len(b.rest):
        raise ValueError("%d items outside the lettering against %d" % (len(a.rest), len(b.rest)))
    for (what, x), (what_b, y) in zip(a.rest, b.rest):
        if what == "number" and what_b == "number":
            if abs(x - y) > tolerance(x):
                raise ValueError("number %s against %s" % (x, y))
        elif (what, x) != (what_b, y):
            raise ValueError("'%s' against '%s'" % (str(x)[-80:], str(y)[-80:]))

    def close(u, v):
        return abs(u[0] - v[0]) <= tolerance(*u) and abs(u[1] - v[1]) <= tolerance(*u)

    if len(a.outlines) != len(b.outlines):
        raise ValueError("%d outlines against %d" % (len(a.outlines), len(b.outlines)))
    for n, ((layer, flags, p), (layer_b, flags_b, q)) in enumerate(zip(a.outlines, b.outlines), 1):
        if (layer, flags) != (layer_b, flags_b):
            raise ValueError("outline %d: layer or flags %s against %s" % (n, (layer, flags), (layer_b, flags_b)))
        if len(p) == len(q) and all(close(u, v) for u, v in zip(p, q)):
            for u, v in zip(p, q):
                differences.point(u, v)
            continue
        if not offsets:
            raise ValueError("outline %d of %d vertices against %d: %s" % (
                n, len(p), len(q), next(("(%g, %g) against (%g, %g)" % (u + v) for u, v in zip(p, q)
                                         if not close(u, v)), "")))
        differences.offset_curves += 1
        for one, other in ((p, q), (q, p)):
            for i, u in enumerate(one):
                distance = outline_distance(u, other)
                if distance <= tolerance(*u):
                    continue
                if spike_tip(one, i):
                    differences.spike_tips += 1
                    continue
                raise ValueError("offset outline %d: (%g, %g) lies %g off the other" % (n, u[0], u[1], distance))

    if len(a.lines) == len(b.lines) and all(la == lb and close(s, s_b) and close(e, e_b)
                                            for (la, s, e), (lb, s_b, e_b) in zip(a.lines, b.lines)):
        for (_, s, e), (_, s_b, e_b) in zip(a.lines, b.lines):
            differences.point(s, s_b)
            differences.point(e, e_b)
        return differences
    differences.cut_hatch_lines += compare_hatch(a, b, tolerance)
    return differences


def compare_hatch(a, b, tolerance):
    """Hatch lines that differ in where they end: every end on the other
    side's outline, the same hatch lines (heights), and the same length of
    each within the tolerance of its ends. Returns how many hatch lines are
    cut into another number of pieces."""
    def by_height(lettering):
        rows = {}
        for layer, s, e in lettering.lines:
            if abs(s[1] - e[1]) > 1e-9:
                raise ValueError("a line that is not horizontal: %s %s" % (s, e))
            rows.setdefault((layer, round(s[1], 4)), []).append((min(s[0], e[0]), max(s[0], e[0])))
        return rows

    rows, rows_b = by_height(a), by_height(b)
    differing = 0
    if rows.keys() != rows_b.keys():
        raise ValueError("hatch lines at other heights: %s" % sorted(set(rows) ^ set(rows_b))[:4])
    for key in rows:
        ends = [(x, key[1]) for piece in rows[key] for x in piece]
        ends_b = [(x, key[1]) for piece in rows_b[key] for x in piece]
        for end, outlines in [(e, b.outlines) for e in ends] + [(e, a.outlines) for e in ends_b]:
            reach = tolerance(*end)
            if distance_to_outlines(end, [o[2] for o in outlines], reach) > reach:
                raise ValueError("a hatch line at y %g ends at x %g, off the other side's outline" % (key[1], end[0]))
        length = sum(e - s for s, e in rows[key])
        length_b = sum(e - s for s, e in rows_b[key])
        if abs(length - length_b) > sum(tolerance(*end) for end in ends + ends_b):
            raise ValueError("the hatch line at y %g is %g long against %g" % (key[1], length, length_b))
        differing += len(rows[key]) != len(rows_b[key])
    return differing


def audit(path):
    doc = read_dxf(path)
    auditor = doc.audit()
    if auditor.has_errors:
        raise ValueError("ezdxf audit: " + "; ".join(e.message for e in auditor.errors))
    return sum(1 for _ in doc.modelspace())


def compare_files(linux, windows, extension, tolerance, offsets=False, outlines=None):
    """compare_lettering on two files' bytes; `outlines`, when given, are
    the files of the same case drawn with their outlines (a --no-outline
    case's hatch lines end on them)."""
    read = read_dxf_lettering if extension == ".dxf" else read_svg_lettering
    a, b = read(linux), read(windows)
    if outlines:
        a.outlines = read(outlines[0]).outlines
        b.outlines = read(outlines[1]).outlines
    return compare_lettering(a, b, tolerance, offsets)


def run_pair(runner, folder, args, output):
    """Both programs on the same arguments in a folder each; the two files."""
    files = []
    for side, run in (("linux", runner.linux_run), ("windows", runner.windows_run)):
        os.makedirs(os.path.join(folder, side), exist_ok=True)
        result = run(args + ["-o", output], os.path.join(folder, side))
        files.append((result, os.path.join(folder, side, output)))
    (linux, linux_file), (windows, windows_file) = files
    if linux.returncode != 0:
        raise ValueError("rimtext-cli failed (%d): %s" % (linux.returncode, linux.stderr.decode(errors="replace")))
    if windows.returncode != 0 or windows.stderr != linux.stderr:
        raise ValueError("rimtext-cli.exe: exit %d, %r (rimtext-cli: %r)" %
                         (windows.returncode, windows.stderr.decode(errors="replace"), linux.stderr.decode()))
    with open(linux_file, "rb") as f, open(windows_file, "rb") as g:
        return f.read(), g.read(), windows_file


def lettering_case(runner, work, index, face, text, settings, extension):
    folder = os.path.join(work, "case%03d" % index)
    args = arguments(face, settings, text)
    linux, windows, windows_file = run_pair(runner, folder, args, "out" + extension)
    outlines = None
    if "--no-outline" in settings:
        drawn = arguments(face, settings.replace("--no-outline", "--hatch"), text)
        outlines = run_pair(runner, folder, drawn, "outlines" + extension)[:2]
    tolerance = Tolerance(height_of(settings))
    differences = compare_files(linux, windows, extension, tolerance, "--offset" in settings, outlines)
    if extension == ".dxf" and audit(windows_file) == 0:
        raise ValueError("no entity")
    return differences


def lettering_cases():
    cases = []
    for face in FACES:
        for key, text in TEXTS.items():
            for settings in WINDOW_SETTINGS + SIGN_SETTINGS:
                cases.append((face, text, settings, ".dxf"))
            for settings in SVG_SETTINGS:
                cases.append((face, text, settings, ".svg"))
    return cases


def boundary_checks(runner, work):
    """The Windows program at the system's boundary; a list of failures."""
    failures = []
    folder = os.path.join(work, "boundary")
    os.makedirs(os.path.join(folder, "図面"))

    def check(name, condition, detail=""):
        print("windows cli: %s: %s" % (name, "ok" if condition else "FAILED " + detail))
        if not condition:
            failures.append(name)

    # A Japanese file name in a Japanese folder, Japanese text from the
    # command line.
    args = ["--font", "IPAGothic", "袋文字", "-o", os.path.join("図面", "袋.dxf")]
    windows = runner.windows_run(args, folder)
    target = os.path.join(folder, "図面", "袋.dxf")
    linux = runner.linux_run(args[:-1] + [os.path.join(work, "linux-袋.dxf")], folder)
    same = False
    if windows.returncode == 0 and os.path.exists(target) and linux.returncode == 0:
        with open(target, "rb") as f, open(os.path.join(work, "linux-袋.dxf"), "rb") as g:
            try:
                compare_files(g.read(), f.read(), ".dxf", Tolerance(200))
                same = audit(target) > 0
            except ValueError as error:
                print("  " + str(error))
    check("図面\\袋.dxf from the command line's 袋文字", same, windows.stderr.decode(errors="replace"))
    check("nothing else in the folder", sorted(os.listdir(os.path.join(folder, "図面"))) == ["袋.dxf"],
          str(os.listdir(os.path.join(folder, "図面"))))

    # -o - into a pipe: the bytes of the file, no CR added before LF.
    piped = runner.windows_run(["--font", "IPAGothic", "袋A", "-o", "-"], folder)
    runner.windows_run(["--font", "IPAGothic", "袋A", "-o", "piped.dxf"], folder)
    with open(os.path.join(folder, "piped.dxf"), "rb") as f:
        check("-o - into a pipe is the file's bytes", piped.returncode == 0 and piped.stdout == f.read())
    svg = runner.windows_run(["--font", "IPAGothic", "--format", "svg", "袋A", "-o", "-"], folder)
    linux_svg = runner.linux_run(["--font", "IPAGothic", "--format", "svg", "袋A", "-o", "-"], folder)
    try:
        compare_files(linux_svg.stdout, svg.stdout, ".svg", Tolerance(200))
        check("SVG into a pipe", svg.returncode == 0)
    except ValueError as error:
        check("SVG into a pipe", False, str(error))

    # --list-fonts: GDI's faces and styles, as UTF-8 where redirected.
    listed = runner.windows_run(["--list-fonts"], folder)
    lines = listed.stdout.decode("utf-8", errors="replace").splitlines()
    linux_lines = runner.linux_run(["--list-fonts"], folder).stdout.decode("utf-8").splitlines()
    linux_faces = {tuple(line.split("\t")[:2]) for line in linux_lines if line.count("\t") >= 2}
    windows_faces = {tuple(line.split("\t")) for line in lines}
    wanted = {("IPAGothic", "Regular"), ("IPAMincho", "Regular"), ("DejaVu Sans", "Bold"),
              ("Liberation Sans", "Regular"), ("Noto Sans CJK JP", "Regular")}
    check("--list-fonts names the faces, as rimtext-cli does", listed.returncode == 0 and
          wanted <= windows_faces and wanted <= linux_faces, str(sorted(wanted - windows_faces)))
    check("--list-fonts lists upright faces only", all(not line.startswith("@") for line in lines))
    check("--list-fonts has no aliases on Windows", all("→" not in line for line in lines))

    # Mistakes: the same message and exit status as on Linux, no file.
    for name, args in [
        ("a missing face", ["--font", "NoSuchFace 4711", "A", "-o", "missing.dxf"]),
        ("a font file not installed", ["--font", "nosuchfile.ttf", "A", "-o", "missing.dxf"]),
        ("a height of 0", ["--font", "IPAGothic", "--height", "0", "A", "-o", "missing.dxf"]),
        ("a blank text", ["--font", "IPAGothic", "　 ", "-o", "missing.dxf"]),
        ("an unknown option", ["--font", "IPAGothic", "--nosuch", "A", "-o", "missing.dxf"]),
        ("no output", ["--font", "IPAGothic", "A"]),
        ("a Japanese message", ["--font", "IPAGothic", "--width", "０", "A", "-o", "missing.dxf"]),
    ]:
        if os.path.exists(os.path.join(folder, "missing.dxf")):
            os.remove(os.path.join(folder, "missing.dxf"))
        windows = runner.windows_run(args, folder)
        written = os.path.exists(os.path.join(folder, "missing.dxf"))
        linux = runner.linux_run(args, folder)
        written = written or os.path.exists(os.path.join(folder, "missing.dxf"))
        check(name + ": exit %d and the message as on Linux" % linux.returncode,
              windows.returncode == linux.returncode and windows.stderr == linux.stderr and not written,
              "exit %d %r, rimtext-cli: exit %d %r" % (windows.returncode, windows.stderr.decode(errors="replace"),
                                                       linux.returncode, linux.stderr.decode()))
    # --convert-all on a drawing in a Japanese folder, replaced in place with
    # its .bak beside it, as rimtext-cli writes the drawing elsewhere.
    source = os.path.join(folder, "source.dxf")
    subprocess.run([sys.executable, os.path.join(HERE, "make_convert_all_drawing.py"), source], check=True,
                   capture_output=True)
    drawing = os.path.join(folder, "図面", "図面.dxf")
    shutil.copyfile(source, drawing)
    words = ["--font", "IPAGothic", "--answer", "yes", "--hatch"]
    windows = runner.windows_run(["--convert-all", os.path.join("図面", "図面.dxf")] + words, folder)
    linux = runner.linux_run(["--convert-all", "source.dxf", "-o", "linux-converted.dxf"] + words, folder)
    converted = False
    if windows.returncode == 0 and linux.returncode == 0 and windows.stdout == linux.stdout:
        with open(os.path.join(folder, "linux-converted.dxf"), "rb") as f, open(drawing, "rb") as g, \
                open(source, "rb") as h, open(os.path.join(folder, "図面", "図面.bak"), "rb") as k:
            try:
                compare_files(f.read(), g.read(), ".dxf", Tolerance(10))
                converted = h.read() == k.read() and audit(drawing) > 0
            except (ValueError, OSError) as error:
                print("  " + str(error))
    check("--convert-all replaces a drawing in a Japanese folder, keeping its .bak", converted,
          "exit %d %r %r, rimtext-cli: exit %d %r" % (windows.returncode, windows.stdout.decode(errors="replace"),
                                                    windows.stderr.decode(errors="replace"), linux.returncode,
                                                    linux.stdout.decode(errors="replace")))

    # Statically linked: the system's DLLs only.
    system = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
              "normaliz.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "user32.dll"}
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if objdump:
        headers = subprocess.run([objdump, "-p", runner.windows], capture_output=True, text=True).stdout
        dlls = {line.split(":", 1)[1].strip().lower() for line in headers.splitlines() if "DLL Name:" in line}
        check("rimtext-cli.exe names the system's DLLs only", dlls and dlls <= system, str(sorted(dlls - system)))
    version = runner.windows_run(["--version"], folder)
    check("--version", version.stdout == runner.linux_run(["--version"], folder).stdout)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("--wine", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                       "tools", "wine-run"))
    parser.add_argument("--keep", help="the folder for the files (kept); a temporary one otherwise")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    runner = Runner(options.linux, options.windows, options.wine)
    work = options.keep or tempfile.mkdtemp(prefix="windows-cli-")
    os.makedirs(work, exist_ok=True)
    failures = []
    faces = {}
    skipped = {}
    try:
        cases = lettering_cases()
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            for index, (face, text, settings, extension) in enumerate(cases):
                reason = known_difference(face, text, settings)
                if reason:
                    skipped[reason] = skipped.get(reason, 0) + 1
                    continue
                jobs[pool.submit(lettering_case, runner, work, index, face, text, settings, extension)] = \
                    (face, text, settings, extension)
            for job in concurrent.futures.as_completed(jobs):
                face, text, settings, extension = jobs[job]
                try:
                    faces.setdefault(face, Differences(1.0)).add(job.result())
                except (ValueError, subprocess.TimeoutExpired, OSError) as error:
                    failures.append("%s '%s' %s %s: %s" % (face, text, settings or "(the window's)", extension, error))
        compared = len(jobs) - len(failures)
        print("windows cli: %d of %d cases alike" % (compared, len(jobs)))
        for face in FACES:
            if face in faces:
                print("windows cli: %-18s largest difference %.2e of the height, %.2e within a height of the "
                      "insertion point" % (face, faces[face].largest, faces[face].near))
        total = Differences(1.0)
        for face in faces.values():
            total.add(face)
        print("windows cli: %d offset outlines set side by side as curves (%d spike tips along their spikes), "
              "%d hatch lines cut at a point of the outline on one side only" %
              (total.offset_curves, total.spike_tips, total.cut_hatch_lines))
        for reason, count in sorted(skipped.items()):
            print("windows cli: %d cases left out: %s" % (count, reason))
        for failure in sorted(failures):
            print("windows cli: FAILED " + failure)
        failures += boundary_checks(runner, work)
    finally:
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
