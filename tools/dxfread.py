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


def read_dxf(path):
    with open(path, "rb") as f:
        head = f.read(65536)
    if b"$DWGCODEPAGE" in head:
        encoding = ezdxf.filemanagement.dxf_file_info(path).encoding
    else:
        encoding = "cp932"
    with open(path, encoding=encoding, errors="surrogateescape") as f:
        text = UNICODE_ESCAPE.sub(lambda match: chr(int(match.group(1), 16)), f.read())
    doc = ezdxf.read(io.StringIO(text))
    doc.encoding = encoding
    return doc
