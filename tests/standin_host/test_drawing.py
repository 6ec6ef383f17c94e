"""The drawing: how DXF bytes are read (code pages, escapes), what is no
file to read, the quick reader of lettering files, a new drawing, and
writing the drawing back."""

import io
import os
import re
import stat
import unittest
from unittest import mock

import fixtures
from fixtures import new_doc, plain_lettering

import ezdxf

from standin_host import drawing
from standin_host.drawing import Drawing, NotAFile, read_dxf_bytes, read_plain_lettering_bytes
from standin_host.protocol import HostFault

PLACEHOLDER = "@@TEXT@@"


def dxf_bytes(version, code_page, encoding, text, line_end="\n"):
    """A drawing of one TEXT whose string is `text`, in `encoding`; without
    $DWGCODEPAGE when code_page is None."""
    doc = ezdxf.new(version)
    doc.modelspace().add_text(PLACEHOLDER)
    stream = io.StringIO()
    doc.write(stream)
    content = stream.getvalue()
    content = re.sub(r"  9\n\$DWGCODEPAGE\n  3\n[^\n]*\n",
                     "" if code_page is None else "  9\n$DWGCODEPAGE\n  3\n%s\n" % code_page, content)
    content = content.replace(PLACEHOLDER, text).replace("\n", line_end)
    return content.encode(encoding)


def read_text(data):
    doc = read_dxf_bytes(data)
    return doc, doc.modelspace().query("TEXT")[0].dxf.text


class CodePageTest(unittest.TestCase):
    def test_the_code_page_a_japanese_desktop_reads_in(self):
        cases = [
            # release, $DWGCODEPAGE, bytes in, read as
            ("R12", None, "cp932", "袋文字", "cp932"),
            ("R12", None, "cp932", "ｶﾅ①", "cp932"),
            ("R2000", "ANSI_932", "cp932", "袋文字", "cp932"),
            ("R2000", "ANSI_1252", "cp1252", "Café", "cp1252"),
            ("R2000", "ANSI_1251", "cp1251", "Щит", "cp1251"),
            ("R2007", "ANSI_932", "utf-8", "袋文字", "utf-8"),     # UTF-8 whatever the code page says
            ("R2018", "ANSI_1252", "utf-8", "Ω袋", "utf-8"),
            ("R2007", None, "utf-8", "袋文字", "utf-8"),           # not CP932 for want of a code page
        ]
        for version, code_page, encoding, text, read_as in cases:
            with self.subTest(version=version, code_page=code_page, text=text):
                doc, read = read_text(dxf_bytes(version, code_page, encoding, text))
                self.assertEqual(read, text)
                self.assertEqual(doc.encoding, read_as)

    def test_line_ends_of_any_kind(self):
        for line_end in ("\n", "\r\n", "\r"):
            with self.subTest(line_end=repr(line_end)):
                _doc, read = read_text(dxf_bytes("R12", None, "cp932", "袋", line_end))
                self.assertEqual(read, "袋")

    def test_escapes_are_the_characters_they_stand_for_except_control_characters(self):
        cases = [
            ("\\U+888B", "袋"),
            ("A\\U+00e9B", "AéB"),
            ("\\U+0041\\U+0042", "AB"),
            ("A\\U+000AB", "A\\U+000AB"),      # a line break would cut the value in two
            ("\\U+0000", "\\U+0000"),
            ("\\U+001F", "\\U+001F"),
            ("\\U+007F", "\\U+007F"),
            ("\\U+0020", " "),
            ("\\U+12", "\\U+12"),             # not an escape: too short
        ]
        for raw, text in cases:
            with self.subTest(raw=raw):
                _doc, read = read_text(dxf_bytes("R2000", "ANSI_1252", "cp1252", raw))
                self.assertEqual(read, text)

    def test_bytes_the_code_page_lacks_do_not_stop_the_read(self):
        data = dxf_bytes("R12", None, "cp932", PLACEHOLDER).replace(PLACEHOLDER.encode(), b"A\x80\xffB")
        _doc, read = read_text(data)
        self.assertEqual(read[0] + read[-1], "AB")


class RegularFileTest(fixtures.HostTestCase):
    def test_only_a_regular_file_is_read(self):
        self.write("plain.dxf", b"bytes")
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        os.symlink("nowhere", self.path("dangling"))
        os.symlink("loop", self.path("loop"))
        os.symlink("plain.dxf", self.path("link"))
        self.assertEqual(drawing.read_regular_file(self.path("plain.dxf")), b"bytes")
        self.assertEqual(drawing.read_regular_file(self.path("link")), b"bytes")
        cases = [
            ("fifo", "は FIFO (名前付きパイプ) です"),      # refused, not waited on
            ("folder", "はフォルダです"),
            ("dangling", "はシンボリックリンクですが, リンク先 nowhere がありません"),
            ("loop", "はシンボリックリンクが循環していて, ファイルに辿り着けません"),
            ("missing", "はありません"),
        ]
        for name, said in cases:
            with self.subTest(name=name):
                with self.assertRaises(NotAFile) as refused:
                    drawing.read_regular_file(self.path(name))
                self.assertEqual(str(refused.exception), self.path(name) + " " + said)

    def test_a_device_is_said_as_one(self):
        self.assertEqual(drawing.describe_path("/dev/null"), "/dev/null はデバイスです")


class PlainLetteringTest(fixtures.HostTestCase):
    def entities(self, doc):
        return [(e.dxftype(), e.dxf.get("layer"),
                 [tuple(p) for p in (e.points() if e.dxftype() == "POLYLINE" else (e.dxf.start, e.dxf.end))])
                for e in doc.modelspace()]

    def test_the_quick_read_is_the_full_read(self):
        square = [(0, 0), (10, 0), (10, 10), (0, 10)]
        cases = [
            dict(polylines=[("0", square)]),
            dict(polylines=[("外形", square), ("外形", [(1, 1), (2, 1), (2, 2)])], code_page=True),
            dict(polylines=[("0", square)], lines=[("ハッチ", (0.5, 0.25), (9.5, 0.25))], code_page=True),
            dict(lines=[("0", (-1e6, 1e-6), (1, 2))]),
            dict(),
        ]
        for case in cases:
            with self.subTest(case=case):
                data = plain_lettering(**case)
                quick = read_plain_lettering_bytes(data)
                self.assertIsNotNone(quick)
                self.assertEqual(self.entities(quick), self.entities(read_dxf_bytes(data)))

    def test_any_other_file_is_left_to_the_full_read(self):
        good = plain_lettering(polylines=[("0", [(0, 0), (1, 0), (1, 1)])], lines=[("0", (0, 0), (1, 1))])
        open_polyline = good.replace(b" 70\r\n1\r\n", b" 70\r\n0\r\n")
        stream = io.StringIO()
        new_doc("R12").write(stream)
        cases = [
            ("ezdxf's R12", stream.getvalue().encode("cp932")),
            ("open polyline", open_polyline),
            ("cut short", good[:-20]),
            ("no EOF", good.replace(b"EOF", b"END")),
            ("LF line ends", good.replace(b"\r\n", b"\n")),
            ("bad number", good.replace(b"1.0", b"1,0", 1)),
        ]
        for name, data in cases:
            with self.subTest(name=name):
                self.assertIsNone(read_plain_lettering_bytes(data))


class NewDrawingTest(fixtures.HostTestCase):
    def test_an_empty_drawing_in_the_japanese_code_page(self):
        for version, acadver in (("R12", "AC1009"), ("R2000", "AC1015"), ("R2018", "AC1032")):
            with self.subTest(version=version):
                path = self.path(version + ".dxf")
                drawing.new_drawing(path, version)
                doc = drawing.read_dxf(path)
                self.assertEqual(doc.dxfversion, acadver)
                self.assertEqual(doc.header["$DWGCODEPAGE"], "ANSI_932")
                self.assertEqual(len(doc.modelspace()), 0)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o666 & ~self.umask())
        self.assertEqual(sorted(os.listdir(self.folder)), ["R12.dxf", "R2000.dxf", "R2018.dxf"])

    def test_never_over_a_file_made_meanwhile(self):
        path = self.write("taken.dxf", b"someone else's")
        with self.assertRaises(FileExistsError):
            drawing.new_drawing(path, "R12")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"someone else's")
        self.assertEqual(os.listdir(self.folder), ["taken.dxf"])

    @staticmethod
    def umask():
        mask = os.umask(0)
        os.umask(mask)
        return mask


class DrawingTest(fixtures.HostTestCase):
    def test_saving_keeps_the_previous_version_and_the_files_mode(self):
        path = self.path("drawing.dxf")
        held = Drawing(path, new_doc())
        held.msp.add_line((0, 0), (1, 1))
        held.save()
        self.assertFalse(os.path.exists(self.path("drawing.bak")))
        os.chmod(path, 0o640)
        with open(path, "rb") as f:
            first = f.read()
        held.msp.add_line((0, 0), (2, 2))
        held.save()
        with open(self.path("drawing.bak"), "rb") as f:
            self.assertEqual(f.read(), first)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)
        self.assertEqual(len(Drawing(path).msp), 2)
        self.assertEqual(sorted(os.listdir(self.folder)), ["drawing.bak", "drawing.dxf"])

    def test_a_failed_save_leaves_the_file_and_no_leftovers(self):
        path = self.path("drawing.dxf")
        held = Drawing(path, new_doc())
        held.save()
        with open(path, "rb") as f:
            before = f.read()

        def disk_full(target):
            with open(target, "wb") as out:
                out.write(b"  0\nSECTION\n")
            raise OSError(28, "No space left on device")

        held.msp.add_line((0, 0), (1, 1))
        with mock.patch.object(held.doc, "saveas", disk_full):
            with self.assertRaises(OSError):
                held.save()
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(os.listdir(self.folder), ["drawing.dxf"])

    def test_only_model_space_entities_are_found_by_handle(self):
        held = Drawing(self.path("drawing.dxf"), new_doc())
        line = held.msp.add_line((0, 0), (1, 1))
        on_paper = held.doc.layout("Layout1").add_line((0, 0), (1, 1))
        erased = held.msp.add_line((0, 0), (1, 1))
        handle_of_erased = erased.dxf.handle
        held.msp.delete_entity(erased)
        self.assertIs(held.entity(line.dxf.handle), line)
        for handle in (on_paper.dxf.handle, handle_of_erased, "FFFFFF", "0"):
            with self.subTest(handle=handle):
                with self.assertRaises(HostFault) as missing:
                    held.entity(handle)
                self.assertEqual(str(missing.exception), "オブジェクト %s は図面にありません" % handle)

    def test_current_layer_and_text_styles(self):
        doc = new_doc()
        held = Drawing(self.path("drawing.dxf"), doc)
        self.assertEqual(held.current_layer(), "0")
        doc.layers.add("外形")
        doc.header["$CLAYER"] = "外形"
        doc.styles.new("明朝", dxfattribs={"font": "ipam.ttf"})
        doc.styles.new("形", dxfattribs={"font": "ltypeshp.shx", "flags": 1})   # a shape file: no text style
        self.assertEqual(held.current_layer(), "外形")
        names = [s.dxf.name for s in held.text_styles()]
        self.assertIn("明朝", names)
        self.assertNotIn("形", names)


if __name__ == "__main__":
    unittest.main()
