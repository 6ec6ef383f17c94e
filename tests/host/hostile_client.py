#!/usr/bin/python3
"""Drives the stand-in host as a hostile caller would, then as a normal one,
and prints what happened as JSON: hostile_client.py SOCKET HOST_PID PHASE

  messages  bad messages, one connection each, while a bystander holds one
  flood     far more connections than the host serves, held at once
  emfile    connections while the host has no file descriptor left
"""

import json
import os
import resource
import socket
import sys
import time

PROG_ID = "BricscadApp.AcadApplication"
APPLICATION_IID = "{D48F17B7-773E-4238-A6C6-B2BBEBAA9A1E}"


def request(call, obj=0, args=None, request_id=1):
    message = {"id": request_id, "obj": obj, "call": call, "args": args or []}
    return (json.dumps(message) + "\n").encode()


def nested(depth):
    return "[" * depth + "]" * depth


# Each case: the bytes one connection sends.
CASES = {
    "DeepArray": b"[" * 100000 + b"\n",
    "DeepObject": b'{"a":' * 100000 + b"\n",
    "DeepArguments": ('{"id":1,"obj":0,"call":"GetActiveObject","args":[%s]}\n'
                      % nested(100000)).encode(),
    "NestedArgumentsWithinReason": ('{"id":1,"obj":0,"call":"GetActiveObject","args":[%s]}\n'
                                    % nested(500)).encode(),
    "InvalidUtf8": b"\xff\xfe\x00\x01garbage\n",
    "NotJson": b"hello host\n",
    "ArrayMessage": b"[1,2,3]\n",
    "WrongShape": b'{"id": 1}\n',
    "HugeNumber": b'{"id":1,"obj":0,"call":"GetActiveObject","args":[' + b"9" * 100000 + b"]}\n",
    "WrongArgumentCount": request("GetActiveObject"),
    "UnknownReference": request("Name", obj=999),
    "NulInText": request("GetActiveObject", args=["\u0000\u001b[2J"]),
    "OverTheSizeLimit": b"x" * (2 << 20),
}


def connect(path, timeout=5.0):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    sock.connect(path)
    return sock


def connect_patiently(path, deadline):
    """Connects, waiting while the host's queue of callers is full; None
    when the deadline passes first."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.setblocking(False)
    while True:
        try:
            sock.connect(path)
            return sock
        except BlockingIOError:
            if time.monotonic() > deadline:
                sock.close()
                return None
            time.sleep(0.002)
        except OSError:
            sock.close()
            return None


def outcome(sock, data, wait=3.0):
    """What the host did with `data`: "closed", "error", "answer" or "silent"."""
    sock.settimeout(wait)
    try:
        sock.sendall(data)
        reply = b""
        while b"\n" not in reply:
            chunk = sock.recv(65536)
            if not chunk:
                return "closed"
            reply += chunk
    except socket.timeout:
        return "silent"
    except OSError:
        return "closed"
    message = json.loads(reply.split(b"\n", 1)[0])
    return "error" if "error" in message else "answer"


class Client:
    """A caller that follows the protocol."""

    def __init__(self, path):
        self.sock = connect(path)
        self.file = self.sock.makefile("rb")
        self.next_id = 1

    def call(self, obj, name, *args):
        request_id = self.next_id
        self.next_id += 1
        try:
            self.sock.sendall(request(name, obj, list(args), request_id))
        except (BrokenPipeError, ConnectionResetError):
            # A host that turned us away may have closed before our request
            # went out; what it said before closing is still to be read.
            pass
        while True:
            line = self.file.readline()
            if not line:
                raise ConnectionError("the host closed the connection")
            reply = json.loads(line)
            if reply.get("pending"):
                continue
            if "error" in reply:
                raise RuntimeError(reply["error"])
            return reply["result"]

    def close(self):
        self.file.close()
        self.sock.close()


def normal_session(path):
    """The calls of a CAD-mode run; their answers, or what went wrong."""
    try:
        client = Client(path)
        unknown = client.call(0, "GetActiveObject", PROG_ID)["ref"]
        application = client.call(unknown, "QueryInterface", APPLICATION_IID)["ref"]
        document = client.call(application, "ActiveDocument")["ref"]
        state = client.call(application, "GetAcadState")["ref"]
        answers = {"clayer": client.call(document, "GetVariable", "CLAYER"),
                   "modelspace": client.call(document, "ModelSpaceCount"),
                   "idle": client.call(state, "IsQuiescent")}
        client.close()
        return answers
    except Exception as error:  # noqa: BLE001 - reported to the test
        return {"failed": "%s: %s" % (type(error).__name__, error)}


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def host_cpu_over(pid, seconds):
    start = cpu_seconds(pid)
    time.sleep(seconds)
    return cpu_seconds(pid) - start


def phase_messages(path, _pid):
    bystander = Client(path)
    application = bystander.call(0, "GetActiveObject", PROG_ID)["ref"]
    results = {}
    for name, data in CASES.items():
        try:
            sock = connect(path)
        except OSError as error:
            results[name] = "no connection: %s" % error
            continue
        results[name] = outcome(sock, data)
        sock.close()
    try:
        bystander.call(application, "HWND")
        bystander_ok = True
    except Exception:  # noqa: BLE001
        bystander_ok = False
    bystander.close()
    return {"cases": results, "bystander": bystander_ok, "after": normal_session(path)}


def raise_descriptor_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY:
        wanted = min(wanted, hard)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def phase_flood(path, pid):
    # More than select() can watch (1024), as many as this process may open.
    limit = raise_descriptor_limit(1200)
    count = min(1100, limit - 50)
    held, failed = [], 0
    deadline = time.monotonic() + 10.0
    for _ in range(count):
        sock = connect_patiently(path, deadline)
        if sock is None:
            failed += 1
        else:
            held.append(sock)
    cpu = host_cpu_over(pid, 1.0)
    during = normal_session(path)
    turned_away = 0
    for sock in held:
        try:
            data = sock.recv(4096)  # non-blocking: what arrived by now
        except OSError:
            data = b""
        if b"error" in data:
            turned_away += 1
        sock.close()
    time.sleep(0.5)
    return {"connections": count, "failed": failed, "turned_away": turned_away,
            "host_cpu": cpu, "during": during, "after": normal_session(path)}


def phase_emfile(path, pid):
    open_now = len(os.listdir("/proc/%d/fd" % pid))
    old = resource.prlimit(pid, resource.RLIMIT_NOFILE)
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (open_now + 8, old[1]))
    held = []
    for _ in range(40):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.setblocking(False)
        try:
            sock.connect(path)
        except (BlockingIOError, OSError):
            sock.close()
            continue
        held.append(sock)
    time.sleep(0.3)
    cpu = host_cpu_over(pid, 1.5)
    for sock in held:
        sock.close()
    resource.prlimit(pid, resource.RLIMIT_NOFILE, old)
    time.sleep(1.0)  # the host takes up accepting again within a second
    return {"connections": len(held), "host_cpu": cpu, "after": normal_session(path)}


def main():
    path, pid, phase = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    result = {"messages": phase_messages, "flood": phase_flood, "emfile": phase_emfile}[phase](path, pid)
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main()
