"""How the script reads requests off a connection: framing, white space, bad input."""

import json
import threading
import time

from host_case import HostTestCase
from live_standin.host import load_script

PING = b'{"type": "ping", "params": {}}'
HELLO = b'{"type": "hello"}'
RENAME = json.dumps({"type": "set_track_name",
                     "params": {"track_index": 4, "name": "Grüppe €"}},
                    ensure_ascii=False).encode("utf-8")
EURO_MIDDLE = RENAME.index("€".encode("utf-8")) + 2  # between the 2nd and 3rd byte
HTTP_POST = (b"POST / HTTP/1.1\r\nHost: 127.0.0.1:9879\r\nContent-Type: text/plain\r\n\r\n"
             b'{"type": "set_track_name", "params": {"track_index": 0, "name": "Intruder"}}')


def ok(**expected):
    return ("success", expected)


def error(message):
    return ("error", message)


# name, pieces sent one read apart, replies expected in order, whether the script
# then closes the connection
CASES = [
    ("two requests in one read", [PING + HELLO],
     [ok(pong=True), ok(bridge="VelorinLive")], False),
    ("one request over several reads", [PING[:1], PING[1:9], PING[9:]],
     [ok(pong=True)], False),
    ("a character split across reads", [RENAME[:EURO_MIDDLE], RENAME[EURO_MIDDLE:]],
     [ok(name="Grüppe €")], False),
    ("white space before, between and after", [b" \r\n\t" + PING + b"\n\n  " + HELLO + b"\n"],
     [ok(pong=True), ok(bridge="VelorinLive")], False),
    ("an array, then a request", [b"[1, {\"type\": \"ping\"}] " + PING],
     [error("Request must be an object"), ok(pong=True)], False),
    ("a number in front", [b"12", b"34 " + PING], [error("Request must be an object")], True),
    ("a string in front", [b'"ping" ' + PING], [error("Request must be an object")], True),
    ("a literal in front", [b"null " + PING], [error("Request must be an object")], True),
    ("no type", [b'{"params": {"track_index": 0}}'], [error("Unknown command: ")], False),
    ("an unknown type", [b'{"type": "explode"}'], [error("Unknown command: explode")], False),
    ("a type that is no text", [b'{"type": ["ping"]}' + PING],
     [error("Unknown command: ['ping']"), ok(pong=True)], False),
    ("params that are no object", [b'{"type": "get_clips", "params": [0]}'],
     [error("The params of get_clips must be an object")], False),
    ("garbage", [b"hello there " + PING], [error("Invalid JSON")], True),
    ("a request behind HTTP headers", [HTTP_POST], [error("Invalid JSON")], True),
    ("an object that can never parse", [b'{"type" "ping"} ' + PING], [error("Invalid JSON")], True),
    ("brackets that do not pair", [b'{"type": "ping"] ' + PING], [error("Invalid JSON")], True),
    ("bytes that are not UTF-8", [b'{"type": "ping", "params": {"x": "\xc3\x28"}}' + PING],
     [error("Request is not UTF-8")], True),
]


class ReaderTests(HostTestCase):

    def check_reply(self, reply, expected):
        status, detail = expected
        self.assertEqual(reply["status"], status, reply)
        if status == "error":
            self.assertEqual(reply["message"], detail)
        else:
            self.assertEqual({k: reply["result"].get(k) for k in detail}, detail)

    def test_reader_table(self):
        for name, pieces, replies, closes in CASES:
            with self.subTest(name):
                connection = self.connect()
                for piece in pieces:
                    connection.send(piece)
                    time.sleep(0.03)  # lets each piece arrive as a read of its own
                if closes:
                    got = connection.replies_until_closed()
                    self.assertEqual(len(got), len(replies), got)
                else:
                    got = [connection.reply() for _ in replies]
                for reply, expected in zip(got, replies):
                    self.check_reply(reply, expected)
                if not closes:
                    # nothing stray was queued, and the next request still frames
                    self.check_reply(connection.request("ping"), ok(pong=True))
        names = [t["name"] for t in self.connect().call("get_tracks")["tracks"]]
        self.assertNotIn("Intruder", names, "a request behind HTTP headers ran")

    def test_a_front_number_is_answered_after_the_first_read(self):
        framing = load_script(None).framing
        reader = framing.RequestReader()
        digits = b"1" * (1024 * 1024)
        reads = 0
        with self.assertRaises(framing.StreamError) as caught:
            for start in range(0, len(digits), framing.READ_SIZE):
                reads += 1
                reader.feed(digits[start:start + framing.READ_SIZE])
                self.assertIs(reader.next_value(), framing.NEED_MORE)
        self.assertEqual(str(caught.exception), "Request must be an object")
        self.assertEqual(reads, 1)

    def test_an_unfinished_object_waits_for_its_end(self):
        connection = self.connect()
        connection.send(b'{"type": "ping"')
        self.assertTrue(connection.is_open(wait=0.3))
        connection.send(b"}")
        self.assertTrue(connection.reply()["result"]["pong"])

    def test_empty_params_of_every_kind_mean_no_params(self):
        connection = self.connect()
        expected = connection.call("get_clips")
        for params in ("null", "false", "0", '""', "[]", "{}"):
            with self.subTest(params=params):
                connection.send('{"type": "get_clips", "params": %s}' % params)
                self.assertEqual(connection.reply()["result"], expected)
        connection.send('{"type": "get_clips"}')
        self.assertEqual(connection.reply()["result"], expected)

    def test_an_oversized_request_draws_one_reply_and_closes(self):
        connection = self.connect()
        request = b'{"type": "ping", "params": {"pad": "' + b"x" * 2500000 + b'"}}'

        def send():
            try:
                connection.send(request)
            except OSError:
                pass  # the script closes while the rest is still on its way

        sender = threading.Thread(target=send)
        sender.start()
        self.addCleanup(sender.join)
        replies = connection.replies_until_closed(timeout=10)
        self.assertEqual(replies, [{"status": "error", "message": "Request too large"}])

    def test_requests_just_under_the_limit_are_read(self):
        connection = self.connect()
        head = b'{"type": "ping", "params": {"pad": "'
        tail = b'"}}'
        pad = "é" * (1024 * 1024 - len(head) - len(tail))  # the limit counts characters
        connection.send(head + pad.encode("utf-8") + tail)
        self.assertTrue(connection.reply(timeout=10)["result"]["pong"])
