"""Reads a DXF file as a CAD on a Japanese desktop does, with the stand-in
host's own reader (standin_host/drawing.py: the code page, R2007 and later
as UTF-8, \\U+XXXX escapes), so that the scripts that look at files and the
host read every drawing alike. The package is found as tools/rimtext-host
finds it.
"""
import os
import runpy

_LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rimtext-host")
runpy.run_path(_LAUNCHER, run_name="rimtext_host_launcher")["load_package"](_LAUNCHER)

from standin_host.drawing import read_dxf, read_dxf_bytes  # noqa: E402

__all__ = ["read_dxf", "read_dxf_bytes"]
