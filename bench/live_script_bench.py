#!/usr/bin/env python3
"""Figures for the VelorinLive control-surface script, measured against the stand-in
of Live (livelink/tests/live_standin). Not part of CTest.

    python3 bench/live_script_bench.py [--quick] [--json]

Round trips are taken on one loopback connection, one request at a time, as the
native bridge sends them; "fast" ticks every 2 ms (a command waits for the next one),
"live" every 100 ms like Live.
"""

import argparse
import json
import os
import statistics
import sys
import time

TESTS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "livelink", "tests")
sys.path.insert(0, os.path.normpath(TESTS_DIR))

from live_standin.host import load_script  # noqa: E402
from live_standin.process import HostProcess  # noqa: E402


def round_trips(connection, command, params, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        reply = connection.request(command, params, timeout=30)
        times.append(time.perf_counter() - start)
        assert reply["status"] == "success", reply
    return times


def figures(times):
    times = sorted(times)
    return "median %.3f ms, p95 %.3f ms (n=%d)" % (
        statistics.median(times) * 1e3, times[int(0.95 * (len(times) - 1))] * 1e3, len(times))


def one_megabyte_request():
    """A ping padded with a note list to just under 1 MB (the script's limit)."""
    note = {"pitch": 60, "start": 0.0, "duration": 0.25, "velocity": 100, "mute": False}
    notes = []
    text = ""
    while True:
        notes.extend([note] * 500)
        candidate = json.dumps({"type": "ping", "params": {"notes": notes}})
        if len(candidate) > 1024 * 1024:
            return text.encode("utf-8")
        text = candidate


def reader_time(framing, data, chunk=8192):
    reader = framing.RequestReader()
    start = time.perf_counter()
    for i in range(0, len(data), chunk):
        reader.feed(data[i:i + chunk])
        if reader.next_value() is not framing.NEED_MORE:
            break
    return time.perf_counter() - start


def whole_buffer_reparse_time(data, chunk=8192):
    """The former reader: parse the whole buffer again after every read."""
    decoder = json.JSONDecoder()
    text = ""
    start = time.perf_counter()
    for i in range(0, len(data), chunk):
        text = (text + data[i:i + chunk].decode("utf-8")).lstrip()
        try:
            decoder.raw_decode(text)
            break
        except ValueError:
            continue
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    parser.add_argument("--json", action="store_true",
                        help="the reader's figures as JSON on stdout, the rest on stderr")
    args = parser.parse_args()
    scale = 0.1 if args.quick else 1.0
    results_out = sys.stdout
    if args.json:
        sys.stdout = sys.stderr

    def n(count):
        return max(3, int(count * scale))

    print("python %s" % sys.version.split()[0])

    host = HostProcess(tick="fast")
    try:
        with host.connect() as live:
            round_trips(live, "ping", {}, 50)
            print("ping, fast tick:                %s" % figures(round_trips(live, "ping", {}, n(2000))))
            print("get_session_info, fast tick:    %s" % figures(
                round_trips(live, "get_session_info", {}, n(1000))))
            request = one_megabyte_request()
            times = []
            for _ in range(n(20)):
                start = time.perf_counter()
                live.send(request)
                assert live.reply(timeout=30)["status"] == "success"
                times.append(time.perf_counter() - start)
            print("1 MB ping, round trip:          %s" % figures(times))
    finally:
        host.close()

    host = HostProcess(tick="live")
    try:
        with host.connect() as live:
            print("get_session_info, 100 ms tick:  %s" % figures(
                round_trips(live, "get_session_info", {}, n(50))))
    finally:
        host.close()

    for tracks, count in ((16, 200), (200, 50), (1000, 20)):
        host = HostProcess(set_name="tracks:%d" % tracks, tick="fast", timeout=60)
        try:
            with host.connect() as live:
                reply = live.request("get_tracks", {}, timeout=30)
                size = len(json.dumps(reply))
                times = round_trips(live, "get_tracks", {}, n(count))
                print("get_tracks, %4d tracks:        %s, reply %d bytes" % (tracks, figures(times), size))
        finally:
            host.close()

    framing = load_script("9879").framing  # imported only for its reader; nothing listens
    request = one_megabyte_request()
    reader = [reader_time(framing, request) for _ in range(n(20))]
    former = [whole_buffer_reparse_time(request) for _ in range(n(5))]
    print("reader, %d-byte request in 8 KB reads: %s" % (len(request), figures(reader)))
    print("former whole-buffer re-parse, same request: %s" % figures(former))
    if args.json:
        results_out.write(json.dumps({
            "python": sys.version.split()[0], "requestBytes": len(request), "readerRuns": len(reader),
            "readerMedianMs": statistics.median(reader) * 1e3, "formerMedianMs": statistics.median(former) * 1e3,
        }) + "\n")


if __name__ == "__main__":
    main()
