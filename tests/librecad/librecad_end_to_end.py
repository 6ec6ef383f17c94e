#!/usr/bin/python3
"""The plugin in LibreCAD itself, as a user runs it, under Xvfb.

A private HOME holds the plugin in ~/.librecad/plugins and the fields of
the last run in Rimtext's settings file. LibreCAD opens a drawing whose
current layer is LETTERING; the Plugins menu's first entry (袋文字を作成…)
is run from the keyboard with xdotool, the dialog's text box filled and the
dialog accepted, a point clicked in the drawing and the drawing saved. ezdxf
then reads the saved drawing: the lettering must be rimtext-cli's for the
same fields, moved to the clicked point, on LETTERING; one Undo must take
all of it away again; and `librecad dxf2pdf` must render the drawing.

Exit status: 0 when all holds, 1 with a message when not, 77 when LibreCAD
cannot start here (no Xvfb, no xdotool, no LibreCAD, no window).

    librecad_end_to_end.py PLUGIN RIMTEXT_CLI WORK_FOLDER [--screenshots DIR]

With --screenshots, the dialog and the drawing with its lettering are saved
as PNG pictures (ImageMagick's import).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

import ezdxf

SKIP = 77
# The fields of the last run, as the settings file keeps them; the test
# types TYPED into the text box. The pictures for the README keep the
# Japanese text of the settings (xdotool types ASCII reliably only).
FIELDS = {"TextH": "40.0", "TextW": "1.0", "TextO": "0.0", "TextB": "5", "HatchP": "1.5",
          "Haatch": "1", "NoOutLine": "0", "Text": "AutoCAD", "Font": "DejaVu Sans"}
TYPED = "Rimtext 2.2"
PICTURE_FIELDS = dict(FIELDS, TextH="60.0", HatchP="4.0", Text="袋文字 LibreCAD", Font="IPAGothic")
TOLERANCE = 1e-6


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def wait_for(what, condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise Failure("timed out waiting for " + what)


class Session:
    def __init__(self, work, screenshots):
        self.work = work
        self.screenshots = screenshots
        self.fields = PICTURE_FIELDS if screenshots else FIELDS
        self.text = PICTURE_FIELDS["Text"] if screenshots else TYPED
        self.processes = []
        self.env = None

    def start_display(self):
        if not shutil.which("Xvfb") or not shutil.which("xdotool"):
            raise Skip("Xvfb or xdotool is not installed")
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Skip("Xvfb did not start")
        return ":" + number

    def prepare_home(self, plugin):
        home = os.path.join(self.work, "home")
        plugins = os.path.join(home, ".librecad", "plugins")
        os.makedirs(plugins)
        shutil.copy(plugin, plugins)
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "LibreCAD"))
        # No first-start dialog, no splash screen.
        with open(os.path.join(config, "LibreCAD", "LibreCAD.conf"), "w") as out:
            out.write("[Startup]\nFirstLoad=0\nShowSplash=0\n[Defaults]\nUnit=Millimeter\n")
        os.makedirs(os.path.join(config, "rimtext"), mode=0o700)
        with open(os.path.join(config, "rimtext", "rimtext.ini"), "w") as out:
            out.write("[Rimkit]\n" + "".join("%s=%s\n" % item for item in self.fields.items()))
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        return home, config, runtime

    def run(self, plugin, cli):
        if not shutil.which("librecad"):
            raise Skip("LibreCAD is not installed")
        display = self.start_display()
        home, config, runtime = self.prepare_home(plugin)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, DISPLAY=display,
                        QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        drawing = os.path.join(self.work, "drawing.dxf")
        make_drawing(drawing)
        before = os.stat(drawing).st_mtime_ns

        log = open(os.path.join(self.work, "librecad.log"), "w")
        librecad = subprocess.Popen(["librecad", drawing], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                    cwd=self.work)
        self.processes.append(librecad)
        try:
            window = wait_for("LibreCAD's window", lambda: self.find_window("LibreCAD"), 60)
        except Failure:
            raise Skip("LibreCAD did not open its window under Xvfb: " + tail(log.name))
        time.sleep(3)  # the plugins and the drawing load after the window shows
        self.xdotool("windowfocus", "--sync", window)
        self.auto_zoom(window)

        # Plugins menu (Pl&ugins), its first entry: our first command. A
        # busy machine may not have opened the menu by the time Return
        # comes: then the menu is closed and opened again.
        dialog = None
        for attempt in range(3):
            self.xdotool("windowfocus", "--sync", window)
            self.xdotool("key", "--window", window, "alt+u")
            time.sleep(1 + 2 * attempt)
            self.xdotool("key", "Return")
            try:
                dialog = wait_for("the dialog", lambda: self.find_window("袋文字を作成"), 15)
                break
            except Failure:
                self.xdotool("key", "Escape")
                time.sleep(1)
        if dialog is None:
            raise Failure("the Plugins menu did not open the dialog: " + tail(log.name))
        self.xdotool("windowfocus", "--sync", dialog)
        if not self.screenshots:
            self.xdotool("key", "ctrl+a")
            self.xdotool("type", "--delay", "20", self.text)
        time.sleep(0.5)
        self.screenshot("librecad-dialog.png")
        self.xdotool("key", "Return")
        wait_for("the dialog to close", lambda: not self.find_window("袋文字を作成"), 20)

        # The insertion point: a click left of the middle of the drawing area,
        # once LibreCAD waits for it.
        time.sleep(2)
        self.xdotool("mousemove", "--window", window, "120", "520")
        time.sleep(0.5)
        self.xdotool("click", "1")
        time.sleep(2)
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--window", window, "ctrl+s")
        try:
            wait_for("the drawing to be saved", lambda: os.stat(drawing).st_mtime_ns != before, 20)
        except Failure:
            self.screenshot("librecad-not-saved.png", force=True)
            raise Failure("the drawing was not saved: " + tail(log.name))
        time.sleep(1)
        self.screenshot("librecad-drawing.png")
        lettered = os.path.join(self.work, "lettered.dxf")
        shutil.copy(drawing, lettered)

        # The whole command is one undo step: one Undo takes every entity
        # of the lettering away again.
        saved = os.stat(drawing).st_mtime_ns
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--window", window, "ctrl+z")
        time.sleep(1)
        self.xdotool("key", "--window", window, "ctrl+s")
        wait_for("the drawing to be saved after Undo", lambda: os.stat(drawing).st_mtime_ns != saved, 20)
        time.sleep(1)
        librecad.terminate()
        librecad.wait(10)

        check_lettering(lettered, cli, self.work, self.fields, self.text)
        left = [e for e in ezdxf.readfile(drawing).modelspace() if e.dxf.layer == "LETTERING"]
        if left:
            raise Failure("one Undo left %d entities of the lettering" % len(left))
        render_pdf(lettered, self.work, self.env)

    def auto_zoom(self, window):
        # View > Auto Zoom, by its mnemonics.
        self.xdotool("key", "--window", window, "alt+v")
        time.sleep(0.5)
        self.xdotool("key", "a")
        time.sleep(0.5)

    def find_window(self, name):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                                capture_output=True, text=True)
        ids = result.stdout.split()
        return ids[-1] if ids else None

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, capture_output=True)

    def screenshot(self, name, force=False):
        folder = self.screenshots or (self.work if force else None)
        if not folder or not shutil.which("import"):
            return
        subprocess.run(["import", "-window", "root", os.path.join(folder, name)], env=self.env, check=False)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def tail(path):
    with open(path, errors="replace") as log:
        lines = [line.strip() for line in log if line.strip()]
    return " | ".join(lines[-5:]) or "(no output)"


def make_drawing(path):
    doc = ezdxf.new("R2000")
    doc.layers.add("LETTERING")
    doc.header["$CLAYER"] = "LETTERING"
    # Millimetres, so that dxf2pdf lays the drawing on a sheet of paper.
    doc.header["$INSUNITS"] = 4
    doc.header["$MEASUREMENT"] = 1
    msp = doc.modelspace()
    # Something on layer 0 around the drawing area, so that the view has a size.
    msp.add_lwpolyline([(-400, -300), (400, -300), (400, 300), (-400, 300)], close=True, dxfattribs={"layer": "0"})
    doc.saveas(path)


def cli_shapes(cli, work, fields, text):
    out = os.path.join(work, "cli.dxf")
    arguments = [cli, "--font", fields["Font"], "--height", fields["TextH"], "--width", fields["TextW"],
                 "--oblique", fields["TextO"], "--subdivisions", fields["TextB"], "--hatch", "--pitch",
                 fields["HatchP"], text, "-o", out]
    subprocess.run(arguments, check=True, capture_output=True)
    doc = ezdxf.readfile(out)
    polylines = [[(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
                 for e in doc.modelspace().query("POLYLINE")]
    lines = [((e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)) for e in doc.modelspace().query("LINE")]
    return polylines, lines


def check_lettering(drawing, cli, work, fields, text):
    doc = ezdxf.readfile(drawing)
    msp = doc.modelspace()
    added = [e for e in msp if e.dxf.layer != "0"]
    if not added:
        raise Failure("no lettering in the saved drawing")
    wrong = {e.dxf.layer for e in added} - {"LETTERING"}
    if wrong:
        raise Failure("lettering on other layers than the current one: %s" % sorted(wrong))
    polylines = [[(p[0], p[1]) for p in e.get_points("xy")] for e in msp.query("LWPOLYLINE[layer=='LETTERING']")]
    closed = [e.closed for e in msp.query("LWPOLYLINE[layer=='LETTERING']")]
    lines = [((e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y))
             for e in msp.query("LINE[layer=='LETTERING']")]
    expected_polylines, expected_lines = cli_shapes(cli, work, fields, text)
    if len(polylines) != len(expected_polylines) or len(lines) != len(expected_lines):
        raise Failure("%d polylines and %d lines, rimtext-cli wrote %d and %d"
                      % (len(polylines), len(lines), len(expected_polylines), len(expected_lines)))
    if not all(closed):
        raise Failure("an outline polyline is open")
    # Where the click put the lettering: the first vertex tells.
    dx = polylines[0][0][0] - expected_polylines[0][0][0]
    dy = polylines[0][0][1] - expected_polylines[0][0][1]

    def near(a, b):
        return abs(a[0] - (b[0] + dx)) <= TOLERANCE and abs(a[1] - (b[1] + dy)) <= TOLERANCE

    for i, (got, want) in enumerate(zip(polylines, expected_polylines)):
        if len(got) != len(want) or not all(near(a, b) for a, b in zip(got, want)):
            raise Failure("polyline %d differs from rimtext-cli's" % i)
    for i, (got, want) in enumerate(zip(lines, expected_lines)):
        if not (near(got[0], want[0]) and near(got[1], want[1])):
            raise Failure("line %d differs from rimtext-cli's" % i)
    print("%d polylines and %d lines on LETTERING at (%.3f, %.3f)" % (len(polylines), len(lines), dx, dy))


def render_pdf(drawing, work, env):
    # dxf2pdf names the PDF after the drawing (it goes its own way with -o).
    pdf = os.path.splitext(drawing)[0] + ".pdf"
    environment = dict(env, QT_QPA_PLATFORM="offscreen")
    environment.pop("DISPLAY", None)
    result = subprocess.run(["librecad", "dxf2pdf", "-a", drawing], env=environment,
                            capture_output=True, text=True, timeout=120)
    if not os.path.isfile(pdf) or os.path.getsize(pdf) < 1000:
        raise Failure("librecad dxf2pdf made no PDF: " + result.stdout[-300:] + result.stderr[-300:])
    with open(pdf, "rb") as data:
        if not data.read(5) == b"%PDF-":
            raise Failure("librecad dxf2pdf made something that is not a PDF")
    print("rendered %s (%d bytes)" % (pdf, os.path.getsize(pdf)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("plugin")
    parser.add_argument("cli")
    parser.add_argument("work")
    parser.add_argument("--screenshots")
    options = parser.parse_args()
    session = Session(options.work, options.screenshots)
    try:
        session.run(options.plugin, options.cli)
    except Skip as reason:
        print("SKIP: " + str(reason))
        return SKIP
    except (Failure, subprocess.CalledProcessError) as error:
        print("FAIL: " + str(error))
        return 1
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
