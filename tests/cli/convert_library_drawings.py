#!/usr/bin/python3
"""--convert-all on drawings no one here wrote: Debian's LibreCAD library.

convert_library_drawings.py RIMTEXT-CLI WORKDIR [--count N] [--render K] [--mtext]

Takes N drawings spread over /usr/share/librecad/library (R2000 and R2007
files as LibreCAD writes them: no padding, LF line ends, its own header),
adds three TEXT entities to each by inserting their pairs into the
ENTITIES section (nothing else changes but $HANDSEED), converts each with
rimtext-cli --convert-all -o, and checks:
- every byte outside the three TEXT entities is unchanged, but $HANDSEED;
- $HANDSEED lies past every handle;
- ezdxf's audit finds nothing it did not find in the drawing before;
- each TEXT became lettering;
- for K of them, LibreCAD itself (librecad dxf2pdf) prints the result, and
  its page shows more ink than the drawing's without the lettering.
With --mtext, the drawings of the library that hold MTEXT instead, as
they are: every byte outside the MTEXT it converted unchanged, at least one
converted in each, the audit, and LibreCAD's print of K of them (its page
holds at least half the ink of the drawing's own print, where LibreCAD
draws the MTEXT in its own font).
Prints one line per drawing and exits 1 when any check fails."""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

import ezdxf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_convert_all import compare_bytes, pairs, seed_and_handles  # noqa: E402

LIBRARY = "/usr/share/librecad/library"


def library_drawings(count):
    files = sorted(glob.glob(os.path.join(LIBRARY, "**", "*.dxf"), recursive=True))
    step = max(1, len(files) // count)
    return files[::step][:count]


def library_mtext_drawings():
    files = sorted(glob.glob(os.path.join(LIBRARY, "**", "*.dxf"), recursive=True))
    found = []
    for path in files:
        with open(path, "rb") as f:
            if re.search(rb"\n *0\r?\nMTEXT\r?\n", f.read()):
                found.append(path)
    return found


def model_space_record(data):
    """The handle of *Model_Space's BLOCK_RECORD, which owns model space."""
    items = pairs(data)
    for i, (code, value, _raw) in enumerate(items):
        if code == 0 and value.strip() == b"BLOCK_RECORD":
            handle, name = None, None
            for code2, value2, _ in items[i + 1:]:
                if code2 == 0:
                    break
                if code2 == 5:
                    handle = value2.strip()
                if code2 == 2:
                    name = value2.strip()
            if name and name.upper() == b"*MODEL_SPACE":
                return handle
    return None


def add_texts(data):
    """The drawing with three TEXT entities at the end of its ENTITIES
    section, in its own way of writing pairs."""
    version = re.search(rb"\$ACADVER\r?\n *1\r?\n(AC\d+)", data).group(1)
    line_end = b"\r\n" if b"\r\n" in data[:200] else b"\n"
    padded = data.lstrip(b"\xef\xbb\xbf").startswith(b" ")
    seed, handles = seed_and_handles(data)
    next_handle = max([seed] + [h + 1 for h in handles])
    owner = model_space_record(data)
    # Before 2007 the code page holds no Japanese: escapes, as CADs write.
    japanese = "袋文字".encode("utf-8") if version >= b"AC1021" else b"\\U+888B\\U+6587\\U+5B57"

    def pair(code, value):
        code_text = (b"%3d" % code) if padded else (b"%d" % code)
        return code_text + line_end + value + line_end

    texts = b""
    for i, (string, halign, valign) in enumerate(((b"Rimtext " + japanese, 0, 0), (b"ABC", 1, 0), (b"Top", 2, 3))):
        body = pair(0, b"TEXT") + pair(5, b"%X" % next_handle)
        next_handle += 1
        if owner:
            body += pair(330, owner)
        body += pair(100, b"AcDbEntity") + pair(8, b"0") + pair(100, b"AcDbText")
        body += pair(10, b"%d.0" % (10 * i)) + pair(20, b"%d.0" % (-20 * i)) + pair(30, b"0.0")
        body += pair(40, b"2.5") + pair(1, string)
        if halign:
            body += pair(72, b"%d" % halign)
            body += pair(11, b"%d.0" % (10 * i)) + pair(21, b"%d.0" % (-20 * i)) + pair(31, b"0.0")
        body += pair(100, b"AcDbText")
        if valign:
            body += pair(73, b"%d" % valign)
        texts += body
    match = re.search(rb"\n *2\r?\nENTITIES\r?\n", data)
    end = re.compile(rb"(^|\n)( *0\r?\nENDSEC\r?\n)").search(data, match.end() - 1)
    at = end.start(2)
    data = data[:at] + texts + data[at:]
    return re.sub(rb"(\$HANDSEED\r?\n *5\r?\n)([0-9A-Fa-f]+)", lambda m: m.group(1) + b"%X" % next_handle, data, 1)


def audit(path):
    """None for a drawing ezdxf cannot read (misc/a3.dxf of the library)."""
    try:
        auditor = ezdxf.readfile(path).audit()
    except ezdxf.DXFStructureError:
        return None
    # Handles and names differ between the two files; what was found counts.
    return sorted(re.sub(r"#[0-9A-Fa-f]+", "#", e.message) for e in auditor.errors + auditor.fixes)


def ink(pdf, folder):
    """Dark pixels of the first page, printed at 50 dpi."""
    from PIL import Image
    stem = os.path.join(folder, "page")
    subprocess.run(["pdftoppm", "-r", "50", "-gray", "-png", "-f", "1", "-l", "1", pdf, stem], check=True)
    page = glob.glob(stem + "*.png")[0]
    with Image.open(page) as image:
        dark = sum(1 for value in image.convert("L").getdata() if value < 128)
    os.remove(page)
    return dark


def print_with_librecad(dxf, folder):
    """librecad dxf2pdf writes NAME.pdf beside NAME.dxf; None when it fails."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=folder)
    result = subprocess.run(["librecad", "dxf2pdf", os.path.basename(dxf)], cwd=os.path.dirname(dxf),
                            env=env, capture_output=True, timeout=120)
    pdf = dxf[:-4] + ".pdf"
    if result.returncode != 0 or not os.path.exists(pdf):
        return None
    return pdf


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("workdir")
    parser.add_argument("--count", type=int, default=24)
    parser.add_argument("--render", type=int, default=3)
    parser.add_argument("--mtext", action="store_true")
    options = parser.parse_args()
    failures = 0
    releases = set()
    sources = library_mtext_drawings() if options.mtext else library_drawings(options.count)
    for n, source in enumerate(sources):
        folder = os.path.join(options.workdir, "%02d" % n)
        os.makedirs(folder)
        with open(source, "rb") as f:
            original = f.read()
        releases.add(re.search(rb"\$ACADVER\r?\n *1\r?\n(AC\d+)", original).group(1).decode())
        with_texts = original if options.mtext else add_texts(original)
        before = os.path.join(folder, "before.dxf")
        after = os.path.join(folder, "after.dxf")
        with open(before, "wb") as f:
            f.write(with_texts)
        result = subprocess.run([options.cli, "--convert-all", before, "-o", after, "--answer", "yes"],
                                capture_output=True, text=True)
        problems = []
        if result.returncode != 0:
            problems.append("exit %d: %s" % (result.returncode, result.stderr.strip()))
        else:
            with open(after, "rb") as f:
                converted = f.read()
            changed = compare_bytes(with_texts, converted)
            if changed:
                problems.append("bytes changed: %s" % changed[:2])
            seed, handles = seed_and_handles(converted)
            if seed <= max(handles, default=0):
                problems.append("$HANDSEED %X not past the handles" % seed)
            converted_mtexts = re.search(r"MTEXT (\d+) 件を変換", result.stdout)
            if options.mtext and not (converted_mtexts and int(converted_mtexts.group(1)) > 0):
                problems.append("summary: " + result.stdout.strip())
            if not options.mtext and "TEXT 3 件を変換" not in result.stdout:
                problems.append("summary: " + result.stdout.strip())
            found_after, found_before = audit(after), audit(before)
            if found_before is None:
                # What ezdxf cannot read before it need not read after.
                if found_after is not None:
                    problems.append("ezdxf reads the result but not the drawing")
            elif found_after is None:
                problems.append("ezdxf cannot read the result")
            else:
                new_findings = [m for m in found_after if m not in found_before]
                if new_findings:
                    problems.append("audit: %s" % new_findings[:3])
            if n < options.render:
                plain = os.path.join(folder, "plain.dxf")
                shutil.copy(source, plain)
                printed, printed_plain = print_with_librecad(after, folder), print_with_librecad(plain, folder)
                if printed is None or printed_plain is None:
                    problems.append("librecad dxf2pdf failed")
                elif options.mtext and 2 * ink(printed, folder) < ink(printed_plain, folder):
                    problems.append("LibreCAD's print lost the lettering")
                elif not options.mtext and ink(printed, folder) <= ink(printed_plain, folder):
                    problems.append("LibreCAD's print shows no lettering")
        relative = os.path.relpath(source, LIBRARY)
        print("%s: %s" % (relative, "; ".join(problems) if problems else "ok " + result.stdout.strip()))
        failures += bool(problems)
    print("releases: %s" % ", ".join(sorted(releases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
