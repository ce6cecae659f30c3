#!/usr/bin/env python3
"""What the page's read of the set costs the VelorinLive script: get_tracks and
get_clips on 200 MIDI tracks of 16 slots, a clip in every slot, against the
stand-in of Live (livelink/tests/live_standin) ticking fast. Not part of CTest.

    python3 bench/live_set_read_bench.py [--against REV] [--reads N]

--against REV measures the script as it was at git revision REV too, in the same
stand-in, the two hosts side by side taking turns read by read so that the
machine's load falls on both alike, and gives the ratio of the medians.
"""

import argparse
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(REPO, "livelink", "tests"))

from live_standin.process import HostProcess  # noqa: E402

SET = "slots:200x16"
COMMANDS = ("get_tracks", "get_clips")


def script_at(revision, folder):
    """The script's folder as it was at revision, written under folder."""
    archive = subprocess.run(["git", "-C", REPO, "archive", revision, "livelink/script"],
                             check=True, stdout=subprocess.PIPE).stdout
    subprocess.run(["tar", "-x", "-C", folder], input=archive, check=True)
    return os.path.join(folder, "livelink", "script")


class Connection(object):
    """One loopback connection to the script, one request at a time. The script
    answers each request with one object: the reply is parsed once its bytes
    end in a closing brace and parse whole, so that the client's own share of
    the time stays close to the native side's (no buffer decoded again at every
    read, no scan in Python)."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), 60)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def request(self, command):
        self.sock.sendall(json.dumps({"type": command, "params": {}}).encode("utf-8"))
        chunks = []
        while True:
            data = self.sock.recv(1 << 16)
            assert data, "the script closed the connection"
            chunks.append(data)
            if data.rstrip().endswith(b"}"):
                try:
                    return json.loads(b"".join(chunks))
                except ValueError:
                    continue  # a brace inside the reply ended this read

    def close(self):
        self.sock.close()


def read_once(live, command):
    start = time.perf_counter()
    reply = live.request(command)
    assert reply["status"] == "success", reply
    return time.perf_counter() - start


def set_read(live):
    return sum(read_once(live, command) for command in COMMANDS)


def measure(script_dirs, count):
    """{label: {what: [seconds]}}: count reads of each command by each script,
    the scripts' hosts running side by side and taking turns read by read, so
    that the machine's load falls on all alike; after one read each that a
    script's first sight of the set may make dearer. "moved": a whole read
    (both commands) just after the producer inserted a track at the top, which
    moves every track's place."""
    hosts = {label: HostProcess(set_name=SET, tick="fast", timeout=60, script_dir=folder)
             for label, folder in script_dirs}
    # One processor for the hosts and this client: the reads go one at a time,
    # and neither script gets a faster or a quieter core than the other.
    if hasattr(os, "sched_setaffinity"):
        cpu = {min(os.sched_getaffinity(0))}
        for host in hosts.values():
            os.sched_setaffinity(host.proc.pid, cpu)
        os.sched_setaffinity(0, cpu)
    try:
        lives = {label: Connection(host.port) for label, host in hosts.items()}
        times = {label: {what: [] for what in COMMANDS + ("moved",)} for label in hosts}
        for live in lives.values():
            set_read(live)
        for n in range(count):
            order = list(lives.items())
            if n % 2:
                order.reverse()
            for command in COMMANDS:
                for label, live in order:
                    times[label][command].append(read_once(live, command))
        for n in range(max(3, count // 4)):
            for label, host in hosts.items():
                host.control("insert_track 0 Inserted")
                times[label]["moved"].append(set_read(lives[label]))
        for live in lives.values():
            live.close()
        return times
    finally:
        for host in hosts.values():
            host.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--against", help="a git revision whose script is measured too")
    parser.add_argument("--reads", type=int, default=40, help="reads of each command by each script per round")
    parser.add_argument("--rounds", type=int, default=3, help="rounds, each with its hosts started afresh")
    args = parser.parse_args()
    print("python %s, set %s, %d rounds of %d reads of each command"
          % (sys.version.split()[0], SET, args.rounds, args.reads))

    with tempfile.TemporaryDirectory() as folder:
        scripts = [("now", None)]
        if args.against:
            scripts.insert(0, (args.against, script_at(args.against, folder)))
        times = {label: {what: [] for what in COMMANDS + ("moved",)} for label, _ in scripts}
        for _ in range(args.rounds):
            for label, measured in measure(scripts, args.reads).items():
                for what, seconds in measured.items():
                    times[label][what].extend(seconds)

    medians = {}
    for label, _ in scripts:
        for what in COMMANDS + ("moved",):
            medians[label, what] = statistics.median(times[label][what]) * 1e3
        both = [a + b for a, b in zip(times[label]["get_tracks"], times[label]["get_clips"])]
        medians[label, "both"] = statistics.median(both) * 1e3
        print("%-12s get_tracks %7.2f ms, get_clips %7.2f ms, set read %7.2f ms, "
              "set read after a track inserted at the top %7.2f ms (medians)"
              % (label, medians[label, "get_tracks"], medians[label, "get_clips"],
                 medians[label, "both"], medians[label, "moved"]))
    if args.against:
        for what in COMMANDS + ("both", "moved"):
            print("%-10s now / %s: %.3f" % (what, args.against,
                                            medians["now", what] / medians[args.against, what]))
        # Each read by one script was taken next to the same read by the other:
        # the median of those pairs' ratios leans least on the machine's load.
        pairs = [sum(times["now"][c][n] for c in COMMANDS) / sum(times[args.against][c][n] for c in COMMANDS)
                 for n in range(len(times["now"]["get_tracks"]))]
        print("set read, median of the paired ratios: %.3f" % statistics.median(pairs))


if __name__ == "__main__":
    main()
