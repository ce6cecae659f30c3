"""Mutation fuzzing of the control-surface script's request reader (RequestReader).

Inputs are the seeds in the corpus folder, streams of generated requests and
mutations of both, fed to the reader in random pieces as reads off a socket
would bring them. Each run checks that the reader
  - raises nothing but StreamError, and only with its own messages,
  - never holds more than its limit while it waits for the rest of a value,
  - reads the same values, however the bytes are cut (bytes that are not UTF-8
    may end the stream early when they arrive in a later read),
  - reads a stream of whole requests as exactly those requests and then waits,
    and waits without a word when the last one is cut short.
Seeded, so a run is repeatable; bounded by time. A failing input is saved to
the artifacts folder and the run fails.
"""

import argparse
import json
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LIVELINK = os.path.normpath(os.path.join(HERE, "..", "livelink"))
for path in (os.path.join(LIVELINK, "tests"), os.path.join(LIVELINK, "tests", "live_standin", "modules"),
             os.path.join(LIVELINK, "script")):
    sys.path.insert(0, path)

from VelorinLive import framing  # noqa: E402

MESSAGES = {framing.NOT_UTF8, framing.TOO_LARGE, framing.INVALID_JSON, framing.NOT_AN_OBJECT}
WHITE = [b" ", b"\t", b"\r\n", b"\n"]
TOKENS = [b"{", b"}", b"[", b"]", b'"', b"\\", b'\\"', b"\\\\", b":", b",", b"'", b"\x00",
          b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x8e\xb5", b"\xc3", b"\xff", b"\xed\xa0\x80",
          b"\\u00e9", b"\\ud83c", b"1e999", b"NaN", b"null", b" ", b"\x0b", b"\xc2\x85"]


class Failure(Exception):
    pass


def random_text(rng):
    alphabet = 'ab {}[]"\\/:,\'\n\t\u00e9\u20ac\U0001f3b5'
    return "".join(rng.choice(alphabet) for _ in range(rng.randrange(8)))


def random_value(rng, depth=0):
    kind = rng.randrange(7 if depth < 4 else 4)
    if kind == 0:
        return rng.choice([None, True, False])
    if kind == 1:
        return rng.choice([0, -1, 7, 2 ** 40, 0.5, -1e-7, 1e300])
    if kind in (2, 3):
        return random_text(rng)
    if kind == 4:
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return {random_text(rng): random_value(rng, depth + 1) for _ in range(rng.randrange(4))}


def random_request(rng):
    request = {"type": rng.choice(["ping", "hello", "get_tracks", "set_track_name", random_text(rng)])}
    if rng.random() < 0.8:
        request["params"] = random_value(rng, 3) if rng.random() < 0.1 else \
            {random_text(rng): random_value(rng, 1) for _ in range(rng.randrange(4))}
    return request


def encode(value, rng):
    separators = rng.choice([(", ", ": "), (",", ":"), (" , ", " :\n ")])
    return json.dumps(value, ensure_ascii=rng.random() < 0.3, separators=separators).encode("utf-8")


def mutate(data, rng, corpus):
    data = bytearray(data)
    for _ in range(rng.randrange(1, 6)):
        choice = rng.randrange(7)
        at = rng.randrange(len(data) + 1)
        if choice == 0 and data:
            data[min(at, len(data) - 1)] = rng.randrange(256)
        elif choice == 1:
            data[at:at] = rng.choice(TOKENS)
        elif choice == 2 and data:
            del data[at:at + rng.randrange(1, 8)]
        elif choice == 3 and data:
            start = rng.randrange(len(data))
            data[at:at] = data[start:start + rng.randrange(1, 32)]
        elif choice == 4:
            data[at:at] = rng.choice([b"{", b"["]) * rng.randrange(1, 600)
        elif choice == 5:
            data[at:at] = rng.choice(corpus)
        else:
            data[at:at] = rng.choice(WHITE)
    return bytes(data)


def cut(data, rng):
    """The bytes as reads off a socket might bring them."""
    pieces, at = [], 0
    while at < len(data):
        size = rng.choice([1, 2, 3, rng.randrange(1, 64), rng.randrange(1, 8193)])
        pieces.append(data[at:at + size])
        at += size
    return pieces


def read(pieces, limit):
    """The values the reader gives and how it stops: None (waiting) or the error."""
    reader = framing.RequestReader(limit)
    values = []
    for piece in pieces:
        try:
            reader.feed(piece)
            while True:
                value = reader.next_value()
                if value is framing.NEED_MORE:
                    break
                values.append(value)
        except framing.StreamError as e:
            if str(e) not in MESSAGES:
                raise Failure("an unknown stream error: %r" % str(e))
            return values, str(e)
        except Exception as e:
            raise Failure("raised %s: %s" % (type(e).__name__, e))
        if len(reader._text) > limit:
            raise Failure("holds %d characters while waiting, over its limit of %d" % (len(reader._text), limit))
    return values, None


def check_any(data, rng):
    limit = rng.choice([framing.MAX_REQUEST_BYTES, rng.randrange(16, 4096)])
    whole = read([data], limit)
    pieces = read(cut(data, rng), limit)
    if pieces == whole:
        return
    if whole[1] == framing.NOT_UTF8 and pieces[0][:len(whole[0])] == whole[0]:
        return  # the values in front of the bad bytes were read before they came
    raise Failure("read %r in one piece but %r in pieces (limit %d)" % (whole, pieces, limit))


def requests_stream(rng):
    requests = [random_request(rng) for _ in range(rng.randrange(1, 5))]
    encoded = [encode(r, rng) for r in requests]
    return requests, encoded, b"".join(rng.choice(WHITE) * rng.randrange(3) + e for e in encoded)


def check_requests(requests, encoded, data, rng):
    values, error = read(cut(data, rng), framing.MAX_REQUEST_BYTES)
    if (values, error) != (requests, None):
        raise Failure("read %r (%s) from the requests %r" % (values, error, requests))
    short = data[:len(data) - rng.randrange(1, len(encoded[-1]))]
    values, error = read(cut(short, rng), framing.MAX_REQUEST_BYTES)
    if (values, error) != (requests[:-1], None):
        raise Failure("read %r (%s) from requests whose last is cut short" % (values, error))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--seed", type=int, default=20261212)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    corpus = []
    for name in sorted(os.listdir(args.corpus)):
        with open(os.path.join(args.corpus, name), "rb") as f:
            corpus.append(f.read())

    deadline = time.monotonic() + args.seconds
    runs = 0
    data = b""
    try:
        while time.monotonic() < deadline:
            runs += 1
            data = b""
            if runs % 3 == 0:
                requests, encoded, data = requests_stream(rng)
                check_requests(requests, encoded, data, rng)
                continue
            data = mutate(rng.choice(corpus), rng, corpus)
            check_any(data, rng)
    except Failure as failure:
        os.makedirs(args.artifacts, exist_ok=True)
        path = os.path.join(args.artifacts, "failure-%d" % runs)
        with open(path, "wb") as f:
            f.write(data)
        print("request reader: %s\ninput saved to %s (seed %d, run %d)" % (failure, path, args.seed, runs))
        return 1
    print("request reader: %d runs in %.0f s, no failure (seed %d)" % (runs, args.seconds, args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
