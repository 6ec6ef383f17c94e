"""The wire as the host reads and writes it: lines, their limit, requests
and what is not one, the objects a caller holds."""

import json
import unittest

import fixtures  # noqa: F401 - loads the package

from standin_host import protocol
from standin_host.protocol import MESSAGE_LIMIT, BadRequest, HostFault, LineBuffer, ObjectTable, parse_request


def lines_of(chunks):
    buffer, lines = LineBuffer(), []
    for chunk in chunks:
        buffer.add(chunk)
        while (line := buffer.next_line()) is not None:
            lines.append(line)
        buffer.compact()
    return lines, bytes(buffer.buffer)


class LineBufferTest(unittest.TestCase):
    def test_lines_whatever_the_chunks(self):
        cases = [
            ([b'{"a":1}\n'], [b'{"a":1}'], b""),
            ([b'{"a":1}\n{"b":2}\n'], [b'{"a":1}', b'{"b":2}'], b""),
            ([b'{"a"', b':1}\n{"b"', b':2}\n'], [b'{"a":1}', b'{"b":2}'], b""),
            ([b'{"a":1}\n{"b":'], [b'{"a":1}'], b'{"b":'),
            ([b"\n\n"], [b"", b""], b""),
        ]
        for chunks, lines, rest in cases:
            with self.subTest(chunks=chunks):
                self.assertEqual(lines_of(chunks), (lines, rest))

    def test_an_unended_line_over_the_limit_is_overfull(self):
        for length, overfull in ((MESSAGE_LIMIT, False), (MESSAGE_LIMIT + 1, True)):
            with self.subTest(length=length):
                buffer = LineBuffer()
                buffer.add(b"{}\n" + b"x" * length)
                self.assertEqual(buffer.next_line(), b"{}")
                self.assertIsNone(buffer.next_line())
                self.assertEqual(buffer.compact(), overfull)


class ParseRequestTest(unittest.TestCase):
    def test_requests_and_notifications(self):
        cases = [
            ({"id": 1, "obj": 0, "call": "GetActiveObject", "args": ["X"]}, (1, 0, "GetActiveObject", ["X"])),
            ({"id": 7, "obj": 3, "call": "Name"}, (7, 3, "Name", [])),
            ({"obj": 3, "call": "Release"}, (None, 3, "Release", [])),
            ({"id": -2, "obj": 0, "call": "X", "args": [], "extra": 1}, (-2, 0, "X", [])),
        ]
        for message, parts in cases:
            with self.subTest(message=message):
                self.assertEqual(parse_request(json.dumps(message).encode()), parts)

    def test_what_is_no_request_costs_the_connection(self):
        deep = b"[" * 100000 + b"]" * 100000
        cases = [
            (b"not json", "JSON でない要求"),
            (b'{"id": 1, "obj": 0, "call": "\xff"}', "JSON でない要求"),
            (deep, "JSON でない要求"),
            (b"", "JSON でない要求"),
            (b"[]", "形の合わない要求"),
            (b'"call"', "形の合わない要求"),
            (b'{"id": 1, "obj": 0}', "形の合わない要求"),
            (b'{"id": 1, "obj": 0, "call": 5}', "形の合わない要求"),
            (b'{"id": 1, "call": "X"}', "形の合わない要求"),
            (b'{"id": 1, "obj": true, "call": "X"}', "形の合わない要求"),
            (b'{"id": 1, "obj": 1.0, "call": "X"}', "形の合わない要求"),
            (b'{"id": 1, "obj": "1", "call": "X"}', "形の合わない要求"),
            (b'{"id": 1, "obj": 0, "call": "X", "args": {}}', "形の合わない要求"),
            (b'{"id": 1, "obj": 0, "call": "X", "args": null}', "形の合わない要求"),
            (b'{"id": true, "obj": 0, "call": "X"}', "形の合わない要求"),
            (b'{"id": 1.5, "obj": 0, "call": "X"}', "形の合わない要求"),
            (b'{"id": null, "obj": 0, "call": "X"}', "形の合わない要求"),
        ]
        for line, reason in cases:
            with self.subTest(line=line[:60]):
                with self.assertRaises(BadRequest) as refused:
                    parse_request(line)
                self.assertEqual(str(refused.exception), reason)

    def test_a_request_of_exactly_the_limit_is_read_one_more_byte_is_not(self):
        head = b'{"id": 1, "obj": 0, "call": "X", "args": ["'
        tail = b'"]}'
        line = head + b"a" * (MESSAGE_LIMIT - len(head) - len(tail)) + tail
        self.assertEqual(len(line), MESSAGE_LIMIT)
        self.assertEqual(parse_request(line)[:3], (1, 0, "X"))
        with self.assertRaises(BadRequest) as refused:
            parse_request(line[:-3] + b'a"]}')
        self.assertEqual(str(refused.exception), "1 MiB を超える要求")


class ObjectTableTest(unittest.TestCase):
    def test_references_are_handed_out_in_turn_and_released(self):
        table = ObjectTable()
        self.assertEqual(table.get(0), ("class", None))
        self.assertEqual(table.new_ref("application"), {"ref": 1})
        self.assertEqual(table.new_ref("object", "1A"), {"ref": 2})
        self.assertEqual(table.get(2), ("object", "1A"))
        table.release(2)
        table.release(2)      # twice, or never held: nothing happens
        table.release(99)
        table.release(0)      # the class object stays
        self.assertEqual(table.get(0), ("class", None))
        with self.assertRaises(HostFault) as gone:
            table.get(2)
        self.assertEqual(str(gone.exception), "オブジェクト参照 2 はありません")
        self.assertEqual(table.new_ref("document"), {"ref": 3})  # never reused

    def test_a_caller_holds_at_most_the_limit(self):
        table = ObjectTable()
        for _ in range(protocol.OBJECT_LIMIT):
            table.new_ref("document")
        with self.assertRaises(HostFault) as refused:
            table.new_ref("document")
        self.assertIn("上限 %d" % protocol.OBJECT_LIMIT, str(refused.exception))
        table.release(1)
        self.assertEqual(table.new_ref("document"), {"ref": protocol.OBJECT_LIMIT + 1})


class EncodeTest(unittest.TestCase):
    def test_one_line_of_utf8(self):
        cases = [
            ({"id": 1, "result": "外形"}, '{"id": 1, "result": "外形"}\n'.encode()),
            ({"id": 1, "error": "a\nb"}, b'{"id": 1, "error": "a\\nb"}\n'),
            ({"id": 2, "result": "\udcff"}, b'{"id": 2, "result": "?"}\n'),  # a lone surrogate
            ({"id": 3, "pending": True}, b'{"id": 3, "pending": true}\n'),
        ]
        for message, line in cases:
            with self.subTest(message=message):
                self.assertEqual(protocol.encode(message), line)

    def test_failure_text_of_any_error(self):
        class Unprintable(Exception):
            def __str__(self):
                raise RecursionError()

        self.assertEqual(protocol.failure_text(TypeError("bad")), "TypeError: bad")
        self.assertEqual(protocol.failure_text(Unprintable()), "Unprintable")
        self.assertEqual(len(protocol.failure_text(ValueError("x" * 5000))), 1000)


if __name__ == "__main__":
    unittest.main()
