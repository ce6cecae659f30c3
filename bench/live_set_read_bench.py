#!/usr/bin/env python3
"""What the page's read of the set costs the VelorinLive script: get_tracks and
get_clips on 200 MIDI tracks of 16 slots, a clip in every slot, against the
stand-in of Live (livelink/tests/live_standin) ticking fast. Not part of CTest.

    python3 bench/live_set_read_bench.py [--against REV] [--rounds N] [--quick]

--against REV measures the script as it was at git revision REV too, in the same
stand-in, alternating host by host so that the machine's load falls on both alike,
and gives the ratio of the medians.
"""

import argparse
import os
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


def reads(script_dir, count):
    """{command: [seconds per round trip]} over count reads of the set, after one
    read each that the script's first sight of the set may make dearer."""
    host = HostProcess(set_name=SET, tick="fast", timeout=60, script_dir=script_dir)
    try:
        with host.connect() as live:
            for command in COMMANDS:
                assert live.request(command, {}, timeout=60)["status"] == "success"
            times = {command: [] for command in COMMANDS}
            for _ in range(count):
                for command in COMMANDS:
                    start = time.perf_counter()
                    reply = live.request(command, {}, timeout=60)
                    times[command].append(time.perf_counter() - start)
                    assert reply["status"] == "success", reply
            return times
    finally:
        host.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--against", help="a git revision whose script is measured too")
    parser.add_argument("--rounds", type=int, default=4, help="hosts started per script")
    parser.add_argument("--quick", action="store_true", help="fewer reads")
    args = parser.parse_args()
    count = 5 if args.quick else 20
    print("python %s, set %s, %d rounds of %d reads" % (sys.version.split()[0], SET, args.rounds, count))

    with tempfile.TemporaryDirectory() as folder:
        scripts = [("now", None)]
        if args.against:
            scripts.insert(0, (args.against, script_at(args.against, folder)))
        times = {label: {command: [] for command in COMMANDS} for label, _ in scripts}
        for _ in range(args.rounds):
            for label, script_dir in scripts:
                for command, seconds in reads(script_dir, count).items():
                    times[label][command].extend(seconds)

    medians = {}
    for label, _ in scripts:
        for command in COMMANDS:
            medians[label, command] = statistics.median(times[label][command]) * 1e3
        medians[label, "both"] = medians[label, "get_tracks"] + medians[label, "get_clips"]
        print("%-12s get_tracks %7.2f ms, get_clips %7.2f ms, set read %7.2f ms (medians)"
              % (label, medians[label, "get_tracks"], medians[label, "get_clips"],
                 medians[label, "both"]))
    if args.against:
        for command in COMMANDS + ("both",):
            print("%-10s now / %s: %.3f" % (command, args.against,
                                            medians["now", command] / medians[args.against, command]))


if __name__ == "__main__":
    main()
