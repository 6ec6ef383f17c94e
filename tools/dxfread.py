"""Reads a DXF file as a CAD on a Japanese desktop does.

A file without $DWGCODEPAGE (R12 as Rimtext writes it where every layer
name is ASCII, and as older versions wrote every file) is read as CP932,
and \\U+XXXX escapes (characters that a pre-2007 drawing's code page lacks)
are read as the characters they stand for.
"""
import io
import re

import ezdxf
import ezdxf.filemanagement

UNICODE_ESCAPE = re.compile(r"\\U\+([0-9A-Fa-f]{4})")
ACAD_VERSION = re.compile(rb"\$ACADVER\r?\n *1\r?\n *(AC\d{4})")


def unescaped(match):
    character = chr(int(match.group(1), 16))
    return match.group(0) if character < " " or character == "\x7f" else character


def read_dxf(path):
    with open(path, "rb") as f:
        head = f.read(65536)
    version = ACAD_VERSION.search(head)
    if version and version.group(1) >= b"AC1021":
        encoding = "utf-8"
    elif b"$DWGCODEPAGE" in head:
        encoding = ezdxf.filemanagement.dxf_file_info(path).encoding
    else:
        encoding = "cp932"
    with open(path, encoding=encoding, errors="surrogateescape") as f:
        text = UNICODE_ESCAPE.sub(unescaped, f.read())
    doc = ezdxf.read(io.StringIO(text))
    doc.encoding = encoding
    return doc
