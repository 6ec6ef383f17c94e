"""The server's parts without a process: the questions to the user, one
caller's connection over a socket pair, the listening socket and the limit
of callers."""

import io
import json
import os
import socket
import unittest

import fixtures
from fixtures import new_doc

from standin_host import commands, protocol, server
from standin_host.drawing import Drawing
from standin_host.registration import PROG_ID, paths


class PromptsTest(fixtures.HostTestCase):
    def setUp(self):
        super().setUp()
        self.read_end, self.write_end = os.pipe()
        self.stdin = os.fdopen(self.read_end, "rb", buffering=0)
        self.addCleanup(self.stdin.close)
        self.answers = []

    def prompts(self, script=()):
        return server.Prompts(list(script), stdin=self.stdin)

    def ask(self, prompts, text, owner=None):
        prompts.ask(text, lambda line: self.answers.append((text, line)), owner)

    def test_the_script_answers_first_then_the_console(self):
        prompts = self.prompts(["10,20"])
        self.ask(prompts, "点: ")
        self.ask(prompts, "尺度: ")
        self.assertEqual(self.answers, [("点: ", "10,20")])
        self.assertTrue(prompts.wants_console())
        os.write(self.write_end, "2\r\n回".encode())
        prompts.read_console()
        self.assertEqual(self.answers, [("点: ", "10,20"), ("尺度: ", "2")])
        self.assertFalse(prompts.waiting())
        self.assertEqual(self.console.getvalue(), "点: 10,20\n尺度: 2\n")

    def test_the_console_at_its_end_answers_the_last_line_then_cancels(self):
        prompts = self.prompts()
        self.ask(prompts, "一: ")
        self.ask(prompts, "二: ")
        self.ask(prompts, "三: ")
        os.write(self.write_end, "A\n".encode() + "B".encode())
        os.close(self.write_end)
        prompts.read_console()
        self.assertEqual(self.answers, [("一: ", "A")])
        prompts.read_console()
        self.assertEqual(self.answers, [("一: ", "A"), ("二: ", "B"), ("三: ", "")])
        self.assertFalse(prompts.wants_console())
        self.assertIn("三: (コンソールなし: キャンセル)", self.console.getvalue())

    def test_the_questions_of_a_caller_that_has_gone_are_dropped(self):
        prompts = self.prompts()
        gone, staying = object(), object()
        self.ask(prompts, "一: ", gone)
        self.ask(prompts, "二: ", staying)
        self.ask(prompts, "三: ", gone)
        prompts.forget_owner(gone)
        self.assertIn("(呼び出し元が切断したため取り消しました)", self.console.getvalue())
        prompts.console_line("X")
        self.assertEqual(self.answers, [("二: ", "X")])
        self.assertFalse(prompts.waiting())


class ConnectionTest(fixtures.HostTestCase):
    def setUp(self):
        super().setUp()
        self.drawing = Drawing(self.path("drawing.dxf"), new_doc())
        self.host = commands.Host(self.drawing, server.Prompts([], stdin=io.StringIO()))
        self.connect()

    def connect(self):
        self.ours, self.theirs = socket.socketpair()
        self.addCleanup(self.theirs.close)
        self.ours.setblocking(False)
        self.connection = server.Connection(self.host, self.ours)
        self.addCleanup(self.connection.close)
        self.theirs.settimeout(5)

    def send(self, data):
        self.theirs.sendall(data)
        self.connection.receive()

    def replies(self):
        data = b""
        while not data.endswith(b"\n"):
            data += self.theirs.recv(65536)
        return [json.loads(line) for line in data.splitlines()]

    def test_requests_in_any_chunks_are_answered_in_turn(self):
        first = json.dumps({"id": 1, "obj": 0, "call": "GetActiveObject", "args": [PROG_ID]}).encode()
        second = json.dumps({"id": 2, "obj": 1, "call": "HWND"}).encode()
        self.send(first[:10])
        self.send(first[10:] + b"\n" + second[:5])
        self.assertEqual(self.replies(), [{"id": 1, "result": {"ref": 1}}])
        self.send(second[5:] + b"\n")
        self.assertEqual(self.replies(), [{"id": 2, "result": commands.MAIN_WINDOW_HANDLE}])
        self.assertFalse(self.connection.closed)

    def test_what_cannot_be_read_ends_the_connection(self):
        cases = [
            (b"{bad json\n", "JSON でない要求"),
            (b'{"id": 1, "obj": 0}\n', "形の合わない要求"),
            (b"x" * (protocol.MESSAGE_LIMIT + 1), "1 MiB を超える要求"),
        ]
        for data, said in cases:
            with self.subTest(said=said):
                self.connect()
                self.theirs.setblocking(False)
                unsent = data
                while unsent and not self.connection.closed:
                    try:
                        unsent = unsent[self.theirs.send(unsent):]
                    except BlockingIOError:
                        pass
                    self.connection.receive()
                for _ in range(len(data) // 65536 + 1):    # what is left in the socket, read as it comes
                    if not self.connection.closed:
                        self.connection.receive()
                self.assertTrue(self.connection.closed)
                self.assertIn("接続を切りました: " + said, self.console.getvalue())

    def test_the_earlier_requests_of_a_chunk_are_answered_before_a_bad_one_ends_it(self):
        good = json.dumps({"id": 1, "obj": 0, "call": "GetActiveObject", "args": [PROG_ID]}).encode()
        self.send(good + b"\nnot json\n" + good + b"\n")
        self.assertEqual(self.replies(), [{"id": 1, "result": {"ref": 1}}])
        self.assertTrue(self.connection.closed)

    def test_a_caller_that_does_not_read_its_replies_is_cut_off(self):
        self.ours.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        reply = {"id": 1, "result": "x" * 100000}
        sent = 0
        while not self.connection.closed:
            self.connection.send(reply)
            sent += 1
            self.assertLess(sent, 1000)
        self.assertGreater(sent * 100000, protocol.OUTPUT_LIMIT)
        self.assertIn("返事を読まない呼び出し元", self.console.getvalue())


class ListenTest(fixtures.HostTestCase):
    def test_the_socket_listens_under_the_prog_id_and_the_host_is_registered(self):
        listener, sock_path, inode = server.listen(self.folder)
        self.addCleanup(listener.close)
        self.assertEqual((sock_path, paths(self.folder)[1]), paths(self.folder))
        self.assertTrue(os.path.exists(paths(self.folder)[1]))
        self.assertEqual(os.stat(sock_path).st_ino, inode)
        self.assertEqual(os.stat(sock_path).st_mode & 0o777, 0o600)
        caller = socket.socket(socket.AF_UNIX)
        caller.connect(sock_path)
        caller.close()
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(os.path.basename(p) for p in paths(self.folder)))

    def test_a_socket_left_by_a_host_that_died_is_taken_over(self):
        dead = socket.socket(socket.AF_UNIX)
        dead.bind(paths(self.folder)[0])
        dead.close()
        listener, _sock_path, _inode = server.listen(self.folder)
        listener.close()

    def test_a_running_host_or_a_foreign_file_is_left_alone(self):
        listener, sock_path, _inode = server.listen(self.folder)
        self.addCleanup(listener.close)
        with self.assertRaises(SystemExit) as refused:
            server.listen(self.folder)
        self.assertEqual(str(refused.exception), "rimtext-host: another host already runs at %s" % sock_path)
        os.unlink(sock_path)
        self.write(os.path.basename(sock_path), b"")
        with self.assertRaises(SystemExit) as refused:
            server.listen(self.folder)
        self.assertEqual(str(refused.exception), "rimtext-host: %s is not our socket; remove it" % sock_path)


class CallerLimitTest(fixtures.HostTestCase):
    def test_callers_beyond_the_limit_are_told_so_and_closed(self):
        listener, sock_path, _inode = server.listen(self.folder)
        host = commands.Host(Drawing(self.path("drawing.dxf"), new_doc()), server.Prompts([], stdin=io.StringIO()))
        serving = server.Server(host, listener)
        self.addCleanup(listener.close)
        callers = []
        for _ in range(server.CLIENT_LIMIT + 1):
            caller = socket.socket(socket.AF_UNIX)
            caller.settimeout(5)
            caller.connect(sock_path)
            callers.append(caller)
            self.addCleanup(caller.close)
            serving.accept()
        self.assertEqual(len(serving.connections), server.CLIENT_LIMIT)
        self.assertEqual(callers[-1].recv(4096),
                         ('{"error": "呼び出し元が多すぎます (上限 %d)"}\n' % server.CLIENT_LIMIT).encode())
        self.assertEqual(callers[-1].recv(4096), b"")
        for connection in list(serving.connections.values()):
            connection.close()


if __name__ == "__main__":
    unittest.main()
