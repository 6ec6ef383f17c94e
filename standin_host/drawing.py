"""The drawing the host holds, and how DXF files are read.

A file is read as a CAD on a Japanese desktop reads it: R2007 and later as
UTF-8 whatever $DWGCODEPAGE says, an older one in its $DWGCODEPAGE, and
one without a code page (R12 as Rimtext writes it where every layer name
is ASCII, and as older versions wrote every file) as CP932. \\U+XXXX
escapes (characters that a pre-2007 drawing's code page lacks) are read as
the characters they stand for, except control characters. tools/dxfread.py
reads with these same rules, for the scripts and tests that look at files.
"""

import errno
import io
import os
import re
import stat
import tempfile

import ezdxf
import ezdxf.filemanagement
from ezdxf.math import Vec3

from .protocol import HostFault

UNICODE_ESCAPE = re.compile(r"\\U\+([0-9A-Fa-f]{4})")
ACAD_VERSION = re.compile(rb"\$ACADVER\r?\n *1\r?\n *(AC\d{4})")


class NotAFile(Exception):
    """A path that names no regular file to read (its message says what it
    names instead)."""


def describe_path(path, error=None):
    """What `path` names, for a message: a folder, a FIFO, a link that
    leads nowhere, ..."""
    if error is not None and error.errno == errno.ELOOP:
        return "%s はシンボリックリンクが循環していて, ファイルに辿り着けません" % path
    if error is not None and error.errno == errno.ENOENT:
        if os.path.islink(path):
            return "%s はシンボリックリンクですが, リンク先 %s がありません" % (path, os.readlink(path))
        return "%s はありません" % path
    if error is not None and error.errno == errno.EACCES:
        return "%s を読む権限がありません" % path
    try:
        mode = os.stat(path).st_mode
    except OSError as stat_error:
        return "%s を開けません (%s)" % (path, stat_error.strerror)
    if stat.S_ISDIR(mode):
        return "%s はフォルダです" % path
    if stat.S_ISFIFO(mode):
        return "%s は FIFO (名前付きパイプ) です" % path
    if stat.S_ISSOCK(mode):
        return "%s はソケットです" % path
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "%s はデバイスです" % path
    return "%s は通常のファイルではありません" % path


def read_regular_file(path):
    """The bytes of a regular file. Anything else (a FIFO that would make
    the host wait for a writer, a device without end, a folder) is refused
    before anything is read from it."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | getattr(os, "O_CLOEXEC", 0))
    except OSError as error:
        raise NotAFile(describe_path(path, error))
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise NotAFile(describe_path(path))
        chunks = []
        while True:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)
    finally:
        os.close(fd)


def read_dxf(path):
    """Reads a DXF file (a regular file only); one without a code page is
    read as CP932, the system code page of the Japanese desktop the
    lettering is made for. \\U+XXXX escapes (characters the file's code
    page lacks) are read as the characters they stand for, as a CAD shows
    them; saving writes them back as escapes where the code page still
    lacks them."""
    return read_dxf_bytes(read_regular_file(path))


def lines_of(text):
    """Line ends as a file opened in text mode has them."""
    return text.replace("\r\n", "\n").replace("\r", "\n")


def unescaped(match):
    """The character a \\U+XXXX escape stands for; a control character
    stays an escape, so that no value can break into lines of its own."""
    character = chr(int(match.group(1), 16))
    return match.group(0) if character < " " or character == "\x7f" else character


def read_dxf_bytes(data):
    version = ACAD_VERSION.search(data[:65536])
    if version and version.group(1) >= b"AC1021":
        encoding = "utf-8"  # whatever $DWGCODEPAGE says, from R2007 on
    elif b"$DWGCODEPAGE" in data[:65536]:
        head = lines_of(data[:65536].decode("utf-8", errors="ignore"))
        encoding = ezdxf.filemanagement.dxf_stream_info(io.StringIO(head)).encoding
    else:
        encoding = "cp932"
    text = lines_of(data.decode(encoding, errors="surrogateescape"))
    text = UNICODE_ESCAPE.sub(unescaped, text)
    doc = ezdxf.read(io.StringIO(text))
    doc.encoding = encoding
    return doc


# Releases a new drawing may be made in, by their common names.
NEW_DRAWING_VERSIONS = {"R12": "AC1009", "R2000": "AC1015", "R2004": "AC1018", "R2007": "AC1021",
                        "R2010": "AC1024", "R2013": "AC1027", "R2018": "AC1032"}


def new_drawing(path, version):
    """Makes an empty drawing at `path` (which must not exist yet), in the
    code page of a Japanese desktop, as a CAD there starts one."""
    doc = ezdxf.new(NEW_DRAWING_VERSIONS[version])
    doc.header["$DWGCODEPAGE"] = "ANSI_932"
    doc.encoding = "cp932"
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".", suffix=".tmp")
    os.close(fd)
    try:
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(tmp, 0o666 & ~mask)
        doc.saveas(tmp)
        # Only a name that is still free: never over a file made meanwhile.
        os.link(tmp, path)
    finally:
        os.unlink(tmp)


class PlainEntity:
    """A POLYLINE or LINE of a plain lettering file (read_plain_lettering),
    with what copy_transformed asks of an ezdxf entity."""

    class Attributes(dict):
        def __getattr__(self, name):
            return self[name]

        def hasattr(self, name):
            return name in self

        def get(self, name, default=None):
            return dict.get(self, name, default)

    is_3d_polyline = False
    is_closed = True

    def __init__(self, kind, layer, points):
        self.kind = kind
        self.dxf = PlainEntity.Attributes(layer=layer)
        self.vertices = points
        if kind == "LINE":
            self.dxf["start"], self.dxf["end"] = points

    def dxftype(self):
        return self.kind

    def points(self):
        return iter(self.vertices)


class PlainLettering:
    """A lettering file as a document: its model space and an empty header."""

    def __init__(self, entities):
        self.entities = entities
        self.header = {}

    def modelspace(self):
        return self.entities


def read_plain_lettering(path):
    """Reads a DXF file of nothing but closed 2D POLYLINEs and LINEs under
    an $ACADVER header (and $DWGCODEPAGE ANSI_932 where a layer name is not
    ASCII), as Rimtext writes its lettering, in a fraction of the time a
    full read takes (a whole drawing's conversion inserts one such file per
    TEXT). None for any other file, which read_dxf then reads."""
    return read_plain_lettering_bytes(read_regular_file(path))


def read_plain_lettering_bytes(data):
    lines = data.decode("cp932", errors="surrogateescape").split("\r\n")
    version = ["  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009"]
    code_page = ["  9", "$DWGCODEPAGE", "  3", "ANSI_932"]
    rest = ["  0", "ENDSEC", "  0", "SECTION", "  2", "TABLES", "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS",
            "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"]
    if lines[:len(version) + len(code_page)] == version + code_page:
        head = version + code_page + rest
    else:
        head = version + rest
    if lines[:len(head)] != head:
        return None
    entities, at, polyline = [], len(head), None
    try:
        while True:
            if lines[at] != "  0":
                return None
            kind = lines[at + 1]
            if kind == "POLYLINE" and polyline is None:
                # 8 layer, 66 1, the dummy point, 70 1 (closed)
                if [lines[at + 2], lines[at + 4], lines[at + 12]] != ["  8", " 66", " 70"] \
                        or int(lines[at + 13]) != 1:
                    return None
                polyline = PlainEntity("POLYLINE", lines[at + 3], [])
                at += 14
            elif kind == "VERTEX" and polyline is not None:
                if [lines[at + 2], lines[at + 4], lines[at + 6], lines[at + 8]] != ["  8", " 10", " 20", " 30"]:
                    return None
                polyline.vertices.append(Vec3(float(lines[at + 5]), float(lines[at + 7]), float(lines[at + 9])))
                at += 10
            elif kind == "SEQEND" and polyline is not None:
                entities.append(polyline)
                polyline = None
                at += 4 if lines[at + 2] == "  8" else 2
            elif kind == "LINE" and polyline is None:
                codes = [lines[at + i] for i in (2, 4, 6, 8, 10)]
                if codes != ["  8", " 10", " 20", " 11", " 21"]:
                    return None
                x1, y1, x2, y2 = (float(lines[at + i]) for i in (5, 7, 9, 11))
                entities.append(PlainEntity("LINE", lines[at + 3], [Vec3(x1, y1, 0), Vec3(x2, y2, 0)]))
                at += 12
            elif kind == "ENDSEC" and polyline is None:
                return PlainLettering(entities) if lines[at + 2:at + 4] == ["  0", "EOF"] else None
            else:
                return None
    except (IndexError, ValueError):
        return None


class Drawing:
    """The one drawing of the host, written back to `path` on save."""

    def __init__(self, path, doc=None):
        self.path = os.path.abspath(path)
        # A document handed in is held as it is (an in-memory drawing);
        # otherwise the file is read.
        self.doc = read_dxf(self.path) if doc is None else doc
        self.msp = self.doc.modelspace()

    @property
    def backup_path(self):
        return os.path.splitext(self.path)[0] + ".bak"

    def save(self):
        """Writes the drawing back: a complete new file replaces the old one
        in one step, and the old one stays as DRAWING.bak."""
        folder = os.path.dirname(self.path)
        base = os.path.basename(self.path)
        fd, tmp = tempfile.mkstemp(dir=folder, prefix="." + base + ".", suffix=".tmp")
        os.close(fd)
        try:
            self.doc.saveas(tmp)
            self.doc.filename = self.path
            try:
                os.chmod(tmp, os.stat(self.path).st_mode & 0o777)
            except FileNotFoundError:
                pass
            with open(tmp, "rb") as f:
                os.fsync(f.fileno())
            if os.path.exists(self.path):
                backup_tmp = tmp + ".bak"
                try:
                    os.link(self.path, backup_tmp)
                except OSError:
                    with open(self.path, "rb") as src, open(backup_tmp, "wb") as dst:
                        dst.write(src.read())
                os.replace(backup_tmp, self.backup_path)
            os.replace(tmp, self.path)
            dirfd = os.open(folder, os.O_RDONLY)
            try:
                os.fsync(dirfd)
            finally:
                os.close(dirfd)
        finally:
            for leftover in (tmp, tmp + ".bak"):
                if os.path.exists(leftover):
                    os.unlink(leftover)

    def entity(self, handle):
        entity = self.doc.entitydb.get(handle)
        if entity is None or not entity.is_alive or entity.dxf.owner != self.msp.layout_key:
            raise HostFault("オブジェクト %s は図面にありません" % handle)
        return entity

    def current_layer(self):
        return self.doc.header.get("$CLAYER", "0")

    def text_styles(self):
        return [s for s in self.doc.styles
                if s.dxf.name and not (s.dxf.get("flags", 0) & 1)]

