"""The host's one thread: the listening socket, its callers and the
console, served as they become ready (epoll); the questions to the user,
answered from --script and then the console; and main().

Whatever one caller sends or fails to read ends at most that caller's
connection; SIGTERM and SIGINT end the host and take its socket away."""

import argparse
import collections
import errno
import os
import selectors
import signal
import socket
import stat
import struct
import sys
import time

import ezdxf

from .commands import Host, Session, console
from .drawing import NEW_DRAWING_VERSIONS, Drawing, NotAFile, new_drawing
from .protocol import OUTPUT_LIMIT, BadRequest, LineBuffer, encode, failure_text, parse_request
from .registration import PROG_ID, paths, prepare_directory, registration_directory, write_registration

SEND_TIMEOUT = 10.0
# Callers served at once; further ones are told so and closed.
CLIENT_LIMIT = 64
# How long the host stops accepting when it has no file descriptor left.
ACCEPT_PAUSE = 0.5
TICK_SECONDS = 0.25


def peer_uid(sock):
    data = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    _pid, uid, _gid = struct.unpack("3i", data)
    return uid


# ---------------------------------------------------------------------------
# Questions to the user

class Prompts:
    """Questions waiting for the user, in turn: each is answered by the next
    --script line, else by the console; with the console at its end, by an
    empty answer (cancel). A question whose caller has gone is dropped."""

    def __init__(self, script_lines, stdin=None):
        self.stdin = sys.stdin if stdin is None else stdin
        self.script = collections.deque(script_lines)
        self.console_open = True
        self.console_buffer = b""
        self.prompts = collections.deque()   # [text, answer callback, owner]
        self.prompt_shown = False

    def waiting(self):
        return bool(self.prompts)

    def ask(self, text, answer, owner=None):
        self.prompts.append([text, answer, owner])
        self.serve_prompts()

    def forget_owner(self, owner):
        """Drops the questions of a caller that has gone."""
        for index, prompt in enumerate(list(self.prompts)):
            if prompt[2] is owner:
                if index == 0 and self.prompt_shown:
                    console("(呼び出し元が切断したため取り消しました)")
                prompt[1] = None
        self.serve_prompts()

    def serve_prompts(self):
        """Answers queued prompts from the script, then from the console."""
        while self.prompts:
            text, answer, _owner = self.prompts[0]
            if answer is None:
                self.prompts.popleft()
                self.prompt_shown = False
                continue
            if self.script:
                line = self.script.popleft()
                console(text + line)
            elif not self.console_open:
                line = ""
                console(text + "(コンソールなし: キャンセル)")
            else:
                if not self.prompt_shown:
                    console(text, end="")
                    self.prompt_shown = True
                return
            self.prompts.popleft()
            self.prompt_shown = False
            answer(line)

    def console_line(self, line):
        if not self.prompts:
            return
        _text, answer, _owner = self.prompts.popleft()
        self.prompt_shown = False
        if not self.stdin.isatty():
            console(line)
        if answer is not None:
            answer(line)
        self.serve_prompts()

    def read_console(self):
        try:
            chunk = os.read(self.stdin.fileno(), 65536)
        except OSError:
            chunk = b""
        if not chunk:
            self.console_open = False
            if self.console_buffer:
                line, self.console_buffer = self.console_buffer, b""
                self.console_line(line.decode("utf-8", "replace").rstrip("\r"))
            self.serve_prompts()
            return
        self.console_buffer += chunk
        while b"\n" in self.console_buffer and self.prompts:
            line, self.console_buffer = self.console_buffer.split(b"\n", 1)
            self.console_line(line.decode("utf-8", "replace").rstrip("\r"))

    def wants_console(self):
        return self.console_open and bool(self.prompts) and not self.script


# ---------------------------------------------------------------------------
# Callers

class Connection:
    """One caller: its socket (non-blocking), what it sent that is not yet
    read, what it is owed that is not yet sent, and its session."""

    def __init__(self, host, sock, server=None):
        self.host = host
        self.sock = sock
        self.server = server
        self.lines = LineBuffer()
        self.output = bytearray()
        self.output_stalled_since = None
        self.session = Session(host, self.send)
        self.closed = False

    def fileno(self):
        return self.sock.fileno()

    def send(self, message):
        if self.closed:
            return
        self.output += encode(message)
        self.flush()

    def flush(self):
        """Sends what the socket takes now; the rest waits until it is
        writable. A caller that stops reading is cut off, never waited for."""
        while self.output and not self.closed:
            try:
                sent = self.sock.send(self.output)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:
                self.close()
                return
            del self.output[:sent]
            self.output_stalled_since = None
        if self.closed:
            return
        if len(self.output) > OUTPUT_LIMIT:
            console("接続を切りました: 返事を読まない呼び出し元")
            self.close()
            return
        if self.output and self.output_stalled_since is None:
            self.output_stalled_since = time.monotonic()
        if self.server is not None:
            self.server.watch(self)

    def close(self):
        if not self.closed:
            self.closed = True
            if self.server is not None:
                self.server.forget(self)
            self.host.prompts.forget_owner(self.session)
            try:
                self.sock.close()
            except OSError:
                pass

    def receive(self):
        try:
            chunk = self.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b""
        if not chunk:
            self.close()
            return
        self.lines.add(chunk)
        while not self.closed:
            line = self.lines.next_line()
            if line is None:
                break
            self.handle_line(line)
        if self.lines.compact() and not self.closed:
            console("接続を切りました: 1 MiB を超える要求")
            self.close()

    def handle_line(self, line):
        try:
            request = parse_request(line)
        except BadRequest as refusal:
            console("接続を切りました: %s" % refusal)
            self.close()
            return
        self.session.handle(*request)

    def keep_alive(self, now):
        self.session.keep_alive(now)


# ---------------------------------------------------------------------------
# The server

class Stop(BaseException):
    """SIGTERM or SIGINT: not an error that a call's handler may swallow."""


def listen(directory):
    sock_path, registration = paths(directory)
    if os.path.lexists(sock_path):
        info = os.lstat(sock_path)
        if not stat.S_ISSOCK(info.st_mode) or info.st_uid != os.getuid():
            raise SystemExit("rimtext-host: %s is not our socket; remove it" % sock_path)
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(sock_path)
        except OSError:
            os.unlink(sock_path)  # left by a host that did not stop cleanly
        else:
            raise SystemExit("rimtext-host: another host already runs at %s" % sock_path)
        finally:
            probe.close()
    write_registration(registration)
    # The socket gets its name only once it listens: a caller that finds it
    # must never be refused for connecting between bind and listen. The
    # name it is bound to meanwhile is short, as socket paths must be.
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    bound = os.path.join(directory, ".%d.sock" % os.getpid())
    if os.path.lexists(bound):
        os.unlink(bound)  # left by an earlier process of this id
    old_mask = os.umask(0o177)
    try:
        server.bind(bound)
    finally:
        os.umask(old_mask)
    try:
        os.chmod(bound, 0o600)
        server.listen(CLIENT_LIMIT)
        os.replace(bound, sock_path)
    except BaseException:
        server.close()
        if os.path.lexists(bound):
            os.unlink(bound)
        raise
    return server, sock_path, os.stat(sock_path).st_ino


class Server:
    """The host's one thread: callers, the listening socket and the console,
    served as they become ready (epoll). Whatever one caller sends or fails
    to read ends at most that caller's connection."""

    def __init__(self, host, listener):
        self.host = host
        self.listener = listener
        self.selector = selectors.DefaultSelector()
        self.connections = {}          # file descriptor -> Connection
        self.accept_paused_until = None
        self.refused_note = 0.0
        self.stdin_watched = False
        self.stdin_pollable = True
        listener.setblocking(False)
        self.selector.register(listener, selectors.EVENT_READ, "listener")

    # -- connections ------------------------------------------------------
    def watch(self, connection):
        """Asks for writability only while a connection owes output."""
        if connection.closed:
            return
        events = selectors.EVENT_READ | (selectors.EVENT_WRITE if connection.output else 0)
        try:
            if self.selector.get_key(connection.sock).events != events:
                self.selector.modify(connection.sock, events, connection)
        except (KeyError, ValueError):
            pass

    def forget(self, connection):
        fd = connection.fileno()
        if fd >= 0:
            try:
                self.selector.unregister(connection.sock)
            except (KeyError, ValueError):
                pass
            self.connections.pop(fd, None)

    def accept(self):
        try:
            sock, _ = self.listener.accept()
        except (BlockingIOError, InterruptedError):
            return
        except OSError as error:
            if error.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                # The waiting caller stays in the queue; trying again at once
                # would only spin.
                if self.accept_paused_until is None:
                    console("接続を受け付けられません (%s); しばらく待ちます" % error.strerror)
                    self.selector.unregister(self.listener)
                self.accept_paused_until = time.monotonic() + ACCEPT_PAUSE
            return
        try:
            uid = peer_uid(sock)
        except OSError:
            sock.close()
            return
        if uid != os.getuid():
            console("ユーザー id %d からの接続を拒否しました" % uid)
            sock.close()
            return
        if len(self.connections) >= CLIENT_LIMIT:
            self.refuse(sock)
            return
        sock.setblocking(False)
        connection = Connection(self.host, sock, self)
        self.connections[sock.fileno()] = connection
        self.selector.register(sock, selectors.EVENT_READ, connection)

    def refuse(self, sock):
        """Tells a caller beyond the limit so, without waiting for it."""
        now = time.monotonic()
        if now - self.refused_note >= 5.0:
            console("接続を断りました: 呼び出し元が多すぎます (上限 %d)" % CLIENT_LIMIT)
            self.refused_note = now
        try:
            sock.setblocking(False)
            sock.send(encode({"error": "呼び出し元が多すぎます (上限 %d)" % CLIENT_LIMIT}))
        except OSError:
            pass
        sock.close()

    # -- console ----------------------------------------------------------
    def update_console(self):
        """Reads the console only while a question waits for it."""
        wanted = self.host.prompts.wants_console()
        if not self.stdin_pollable:
            return
        if wanted and not self.stdin_watched:
            try:
                self.selector.register(self.host.prompts.stdin, selectors.EVENT_READ, "console")
                self.stdin_watched = True
            except (PermissionError, OSError, ValueError):
                # A plain file or /dev/null: always ready, read directly.
                self.stdin_pollable = False
        elif not wanted and self.stdin_watched:
            self.selector.unregister(self.host.prompts.stdin)
            self.stdin_watched = False

    # -- the loop ---------------------------------------------------------
    def serve_one(self, connection, events):
        try:
            if events & selectors.EVENT_WRITE:
                connection.flush()
            if events & selectors.EVENT_READ and not connection.closed:
                connection.receive()
        except Stop:
            raise
        except Exception as error:  # noqa: BLE001 - that caller's fault or ours, not the host's end
            console("接続を切りました: %s" % failure_text(error))
            connection.close()

    def tick(self, now):
        if self.accept_paused_until is not None and now >= self.accept_paused_until:
            self.accept_paused_until = None
            self.selector.register(self.listener, selectors.EVENT_READ, "listener")
        for connection in list(self.connections.values()):
            if connection.output_stalled_since is not None \
                    and now - connection.output_stalled_since > SEND_TIMEOUT:
                console("接続を切りました: %d 秒返事を読まない呼び出し元" % SEND_TIMEOUT)
                connection.close()
                continue
            connection.keep_alive(now)

    def run(self):
        while True:
            self.update_console()
            timeout = TICK_SECONDS
            if not self.stdin_pollable and self.host.prompts.wants_console():
                timeout = 0
            for key, events in self.selector.select(timeout):
                if key.data == "listener":
                    self.accept()
                elif key.data == "console":
                    self.host.prompts.read_console()
                else:
                    self.serve_one(key.data, events)
                self.host.run_commands()
            if not self.stdin_pollable and self.host.prompts.wants_console():
                self.host.prompts.read_console()
                self.host.run_commands()
            self.tick(time.monotonic())


def main():
    parser = argparse.ArgumentParser(description="A host CAD for Rimtext's CAD mode.")
    parser.add_argument("drawing", nargs="?", help="the DXF drawing to hold")
    parser.add_argument("--script", help="answer the console's questions from this file")
    parser.add_argument("--register", action="store_true",
                        help="only register the class (installed, not running)")
    parser.add_argument("--unregister", action="store_true", help="remove the registration")
    parser.add_argument("--cancel-inserts", action="store_true",
                        help="cancel every insertion, as a user pressing Escape at once would")
    parser.add_argument("--dxfversion", default="R12", choices=sorted(NEW_DRAWING_VERSIONS),
                        help="release of a drawing made afresh when DRAWING does not exist (default R12)")
    options = parser.parse_args()

    directory = registration_directory()
    if options.unregister:
        for path in paths(directory):
            if os.path.lexists(path) and path.endswith(".registration"):
                os.unlink(path)
        return 0
    prepare_directory(directory)
    if options.register:
        write_registration(paths(directory)[1])
        return 0
    if not options.drawing:
        parser.error("DRAWING is required")

    script = []
    if options.script:
        with open(options.script, encoding="utf-8") as f:
            script = [line.rstrip("\r\n") for line in f]
    if not os.path.lexists(options.drawing):
        try:
            new_drawing(options.drawing, options.dxfversion)
        except (OSError, ezdxf.DXFError) as error:
            raise SystemExit("rimtext-host: cannot create %s: %s" % (options.drawing, error))
        console("rimtext-host: %s はなかったので, 新しい空の図面 (%s) を作りました"
                % (os.path.abspath(options.drawing), options.dxfversion))
    try:
        drawing = Drawing(options.drawing)
    except NotAFile as refusal:
        # A folder, a FIFO, a link that loops: said as what it is, not as
        # a drawing that cannot be read.
        raise SystemExit("rimtext-host: 図面を開けません: %s. 図面は DXF ファイルで指定してください" % refusal)
    except (OSError, ezdxf.DXFError) as error:
        raise SystemExit("rimtext-host: cannot read %s: %s" % (options.drawing, error))

    def stop(_signum, _frame):
        raise Stop()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server, sock_path, inode = listen(directory)
    console("rimtext-host: %s を開きました; %s として %s で待っています"
            % (drawing.path, PROG_ID, sock_path))
    try:
        Server(Host(drawing, Prompts(script), options.cancel_inserts), server).run()
    except Stop:
        pass
    finally:
        server.close()
        try:
            if os.stat(sock_path).st_ino == inode:
                os.unlink(sock_path)
        except OSError:
            pass
        console("rimtext-host: 終了しました")
    return 0
