"""What the stand-in host's unit tests share: the package, loaded from the
source tree as tools/rimtext-host loads it; a console that is captured;
drawings made in memory; a caller that talks to a Session directly."""

import contextlib
import io
import os
import runpy
import shutil
import tempfile
import unittest

SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))
LAUNCHER = os.path.join(SOURCE_DIR, "tools", "rimtext-host")
runpy.run_path(LAUNCHER, run_name="rimtext_host_launcher")["load_package"](LAUNCHER)

import ezdxf  # noqa: E402

from standin_host import commands, server  # noqa: E402
from standin_host.drawing import Drawing  # noqa: E402
from standin_host.registration import PROG_ID  # noqa: E402


class HostTestCase(unittest.TestCase):
    """A temporary folder and the console captured (the host talks a lot)."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="standin-host-test.")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.console = io.StringIO()
        redirect = contextlib.redirect_stdout(self.console)
        redirect.__enter__()
        self.addCleanup(redirect.__exit__, None, None, None)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)
        return self.path(name)


def new_doc(version="R2000"):
    doc = ezdxf.new(version)
    doc.header["$DWGCODEPAGE"] = "ANSI_932"
    doc.encoding = "cp932"
    return doc


def plain_lettering(polylines=(), lines=(), code_page=False):
    """The bytes of a lettering file as Rimtext writes it: closed 2D
    POLYLINEs [(layer, [(x, y), ...])] and LINEs [(layer, (x1, y1), (x2, y2))]
    under an R12 header."""
    out = ["  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009"]
    if code_page:
        out += ["  9", "$DWGCODEPAGE", "  3", "ANSI_932"]
    out += ["  0", "ENDSEC", "  0", "SECTION", "  2", "TABLES", "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS",
            "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"]
    for layer, points in polylines:
        out += ["  0", "POLYLINE", "  8", layer, " 66", "1", " 10", "0.0", " 20", "0.0", " 30", "0.0", " 70", "1"]
        for x, y in points:
            out += ["  0", "VERTEX", "  8", layer, " 10", repr(float(x)), " 20", repr(float(y)), " 30", "0.0"]
        out += ["  0", "SEQEND", "  8", layer]
    for layer, (x1, y1), (x2, y2) in lines:
        out += ["  0", "LINE", "  8", layer, " 10", repr(float(x1)), " 20", repr(float(y1)),
                " 11", repr(float(x2)), " 21", repr(float(y2))]
    out += ["  0", "ENDSEC", "  0", "EOF", ""]
    return "\r\n".join(out).encode("cp932")


class Caller:
    """One caller's Session, called as the wire would call it; replies are
    collected as they are sent."""

    def __init__(self, host):
        self.replies = []
        self.session = commands.Session(host, self.replies.append)
        self.next_id = 0

    def call(self, ref, name, *args):
        """The request's id; its reply, if any yet, is in self.replies."""
        self.next_id += 1
        self.session.handle(self.next_id, ref, name, list(args))
        return self.next_id

    def reply(self, ref, name, *args):
        request_id = self.call(ref, name, *args)
        assert self.replies and self.replies[-1]["id"] == request_id, "no reply to %s" % name
        return self.replies.pop()

    def result(self, ref, name, *args):
        reply = self.reply(ref, name, *args)
        assert "result" in reply, "%s failed: %s" % (name, reply.get("error"))
        return reply["result"]

    def error(self, ref, name, *args):
        reply = self.reply(ref, name, *args)
        assert "error" in reply, "%s did not fail: %r" % (name, reply)
        return reply["error"]

    def ref(self, ref, name, *args):
        return self.result(ref, name, *args)["ref"]

    def application(self):
        return self.ref(0, "GetActiveObject", PROG_ID)

    def document(self):
        return self.ref(self.application(), "ActiveDocument")


class HostWithDrawing(HostTestCase):
    """A host of an in-memory drawing (its file in the temporary folder,
    written only when the host saves), with no --script and a console that
    the test types into (prompts.console_line)."""

    def setUp(self):
        super().setUp()
        self.doc = new_doc()
        self.drawing = Drawing(self.path("drawing.dxf"), self.doc)
        self.prompts = server.Prompts([], stdin=io.StringIO())
        self.host = commands.Host(self.drawing, self.prompts)
        self.caller = Caller(self.host)

    def type_line(self, line):
        """The user answers the question on the console."""
        self.prompts.console_line(line)
        self.host.run_commands()

    def send_command(self, text):
        result = self.caller.result(self.caller.application(), "SendCommand", text)
        self.host.run_commands()
        return result
