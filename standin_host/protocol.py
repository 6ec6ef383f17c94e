"""The host's side of the wire: newline-delimited JSON messages of at most
1 MiB, the requests they must be, and the objects a caller holds.

  request       {"id": n, "obj": ref, "call": "Name", "args": [...]}
  notification  {"obj": ref, "call": "Release"}            (no reply)
  reply         {"id": n, "result": value} | {"id": n, "error": "text"}
  keep-alive    {"id": n, "pending": true}  while the user answers the host
"""

import json

MESSAGE_LIMIT = 1 << 20
# Replies that a caller leaves unread pile up to this much before it is cut
# off; a caller may hold this many objects at once.
OUTPUT_LIMIT = 8 << 20
OBJECT_LIMIT = 10000
# How often a call that waits for the user tells its caller so.
KEEP_ALIVE_SECONDS = 0.5


class HostFault(Exception):
    """A failing call: its message goes back to the caller."""


class BadRequest(Exception):
    """Something a caller sent that cannot be read; it costs the caller its
    connection. The message says so on the host's console."""


# What a call returns when its reply comes later (after the user answers).
DEFERRED = object()


def failure_text(error):
    """A failing call's message; even one whose text cannot be formed."""
    try:
        text = "%s: %s" % (type(error).__name__, error)
    except Exception:  # noqa: BLE001 - e.g. a repr nested too deep
        text = type(error).__name__
    return text[:1000]


def encode(message):
    """One message as its line on the wire."""
    return (json.dumps(message, ensure_ascii=False) + "\n").encode("utf-8", "replace")


class LineBuffer:
    """What a caller sent that is not yet read, cut into lines."""

    def __init__(self):
        self.buffer = bytearray()
        self.start = 0

    def add(self, chunk):
        self.buffer += chunk

    def next_line(self):
        """The next complete line without its line end, or None."""
        end = self.buffer.find(b"\n", self.start)
        if end < 0:
            return None
        line = bytes(self.buffer[self.start:end])
        self.start = end + 1
        return line

    def compact(self):
        """Drops the lines read; True when what is left, a line without its
        end yet, is already over the limit."""
        del self.buffer[:self.start]
        self.start = 0
        return len(self.buffer) > MESSAGE_LIMIT


def parse_request(line):
    """A line as (id or None, object reference, call, arguments); BadRequest
    for a line that is too long, not JSON, or not shaped as a request."""
    if len(line) > MESSAGE_LIMIT:
        raise BadRequest("1 MiB を超える要求")
    try:
        message = json.loads(line.decode("utf-8"))
    except Exception:  # noqa: BLE001 - bad bytes, bad JSON, nesting too deep
        raise BadRequest("JSON でない要求")
    # bool is an int to Python but not to the caller: type(), not isinstance.
    if not isinstance(message, dict) or not isinstance(message.get("call"), str) \
            or type(message.get("obj")) is not int \
            or not isinstance(message.get("args", []), list) \
            or ("id" in message and type(message["id"]) is not int):
        raise BadRequest("形の合わない要求")
    return message.get("id"), message["obj"], message["call"], message.get("args", [])


class ObjectTable:
    """The objects one caller holds, by reference; 0 is the host's class
    object, which never goes."""

    def __init__(self):
        self.objects = {0: ("class", None)}
        self.next_ref = 1

    def new_ref(self, kind, value=None):
        if len(self.objects) > OBJECT_LIMIT:
            raise HostFault("オブジェクトが多すぎます (上限 %d); Release してください" % OBJECT_LIMIT)
        ref = self.next_ref
        self.next_ref += 1
        self.objects[ref] = (kind, value)
        return {"ref": ref}

    def get(self, ref):
        """(kind, value) of a reference the caller holds."""
        if ref not in self.objects:
            raise HostFault("オブジェクト参照 %d はありません" % ref)
        return self.objects[ref]

    def release(self, ref):
        if ref != 0:
            self.objects.pop(ref, None)

    def __len__(self):
        return len(self.objects)
