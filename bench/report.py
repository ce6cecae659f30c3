#!/usr/bin/env python3
"""Writes the performance report (Markdown, to stdout) from the results that
scripts/perf-report.sh collected in one folder:

    <name>.json       Google Benchmark output of each benchmark executable
    live_script.json  bench/live_script_bench.py --json
    page_events.json  webui/tools/pageEventsTiming/measure.js --json
    program.json      bench/program_cost.sh (one object per line, one per run)
    load.txt          "<unix time> <1-minute load average>" every few seconds
    machine.json      what the machine is

    python3 bench/report.py <results folder> > bench/REPORT.md
"""

import json
import os
import re
import statistics
import sys


def load_json(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class Benchmarks:
    """The medians of one Google Benchmark run, by benchmark name."""

    def __init__(self, data):
        self.rows = {}
        for row in (data or {}).get("benchmarks", []):
            if row.get("run_type") == "aggregate" and row.get("aggregate_name") != "median":
                continue
            # Names as written in the code: without "/iterations:N", "/real_time" or "/manual_time".
            name = re.sub(r"/(iterations:\d+|real_time|manual_time)", "", row.get("run_name", row["name"]))
            if row.get("run_type") == "iteration" and name in self.rows:
                continue  # a median of the repetitions is there, or will replace this row
            self.rows[name] = row

    def get(self, name):
        return self.rows.get(name)

    def time_us(self, name, which="cpu_time"):
        row = self.get(name)
        if row is None:
            return None
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[row.get("time_unit", "ns")]
        return row[which] * scale

    def per_frame_ns(self, name):
        row = self.get(name)
        return None if row is None or "per_frame" not in row else row["per_frame"] * 1e9


def number(value, digits=1, unit=""):
    if value is None:
        return "not measured"
    return ("%." + str(digits) + "f%s") % (value, unit)


def verdict(value, limit):
    if value is None:
        return ""
    return "met" if value <= limit else "**not met**"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def machine_section(machine, load):
    values = [v for _, v in load]
    load_text = "not sampled"
    if values:
        load_text = "%.1f (mean of %d samples every few seconds; min %.1f, max %.1f)" % (
            statistics.mean(values), len(values), min(values), max(values))
    return "\n".join([
        "- Date: %s" % machine.get("date", "?"),
        "- Machine: %s, %s logical CPUs, %s RAM; %s" % (
            machine.get("cpu", "?"), machine.get("cpus", "?"), machine.get("memory", "?"), machine.get("system", "?")),
        "- Build: %s (commit %s)" % (machine.get("build", "Release"), machine.get("commit", "?")),
        "- Load average (1 minute) during the run: %s" % load_text,
    ])


CHAIN_TARGET_NS = 60


def engine_section(chain, metering):
    rows = []
    for block in (64, 512, 4096):
        neutral = chain.per_frame_ns("BM_ChainNeutral/block:%d/ftz:1" % block)
        all_on = chain.per_frame_ns("BM_ChainAllOn/block:%d/ftz:1" % block)
        all_on_bare = chain.per_frame_ns("BM_ChainAllOn/block:%d/ftz:0" % block)
        engine = metering.per_frame_ns("BM_EngineAllOn/%d" % block)
        worst = None if all_on is None or all_on_bare is None else max(all_on, all_on_bare)
        rows.append([block, number(neutral), number(all_on), number(all_on_bare), verdict(worst, CHAIN_TARGET_NS),
                     number(engine)])
    return "\n".join([
        "Nanoseconds per stereo frame (CPU time), bench/chain_bench.cpp and, for the whole engine",
        "with metering, bench/metering_bench.cpp. The chain is measured with the caller's flush-to-zero",
        "mode set and without it (the chain sets it itself). Target: the chain with all stages on at most",
        "%d ns, either way." % CHAIN_TARGET_NS,
        "",
        table(["block", "chain, neutral", "chain, all stages on", "all on, caller without flush-to-zero",
               "target: all on ≤ %d ns" % CHAIN_TARGET_NS, "engine, all on, with metering"], rows),
    ])


def metering_section(metering):
    ebur = metering.per_frame_ns("BM_Libebur128/read:0")
    ebur_read = metering.per_frame_ns("BM_Libebur128/read:1")
    rows = []
    for label, name in (("engine, stages neutral (metering and rings)", "BM_EngineMetering/512"),
                        ("metering alone", "BM_MeteringOnly/512")):
        ours = metering.per_frame_ns(name)
        ratio = None if ours is None or not ebur_read else ours / ebur_read
        rows.append([label, number(ours), number(ratio, 2, " ×")])
    return "\n".join([
        "Nanoseconds per stereo frame at block 512, bench/metering_bench.cpp, in one run with libebur128",
        "(momentary, short-term, integrated loudness in histogram mode and true peak): %s ns bare, %s ns"
        % (number(ebur), number(ebur_read)),
        "when it is also read every 100 ms as a display does. The ratio is against the latter.",
        "",
        table(["what", "ns per frame", "ratio to libebur128"], rows),
    ])


ANALYSER_FRAME_TARGET_US = {8192: 16.0, 65536: 160.0}
ANALYSER_CREATE_TARGET_US = 650.0


def analyser_section(analyser, fft):
    rows = []
    size = 256
    while size <= 65536:
        bare = analyser.time_us("BM_AnalyserProcess/size:%d/shaped:0" % size)
        shaped = analyser.time_us("BM_AnalyserProcess/size:%d/shaped:1" % size)
        target = ANALYSER_FRAME_TARGET_US.get(size)
        rows.append([size, number(bare, 1), number(shaped, 1),
                     "≤ %.0f µs" % target if target else "", verdict(bare, target) if target else ""])
        size *= 2
    create = analyser.time_us("BM_AnalyserCreate/65536")
    create_busy = analyser.time_us("BM_AnalyserCreateWhilePlannerBusy/65536")
    ms = lambda us: None if us is None else us / 1e3
    transforms = []
    for size in (8192, 65536):
        transforms.append([size, number(fft.time_us("BM_RealFftForward/%d" % size), 1),
                           number(fft.time_us("BM_FftwEstimatedForward/%d" % size), 1),
                           number(ms(fft.time_us("BM_FftPlanMeasuredFirstRun/%d" % size, "real_time")), 0, " ms"),
                           number(ms(fft.time_us("BM_FftPlanFromWisdom/%d" % size, "real_time")), 2, " ms")])
    return "\n".join([
        "One analyser frame (ring read, transform, per-bin work) in microseconds of CPU time,",
        "bench/analyser_bench.cpp, on the transform plan FFTW measured (made once per size on a planner",
        "thread, kept as wisdom in the user's cache folder); \"shaped\" adds 1/3-octave smoothing, tilt and",
        "a decaying peak line.",
        "",
        table(["size", "bare (µs)", "shaped (µs)", "target, bare", "verdict"], rows),
        "",
        "Creating an analyser of 65536 points on the creating (message) thread: %s ms, %s ms while the"
        % (number(ms(create), 2), number(ms(create_busy), 2)),
        "planner's thread holds the planner lock (target: no more than the 0.65 ms it cost before, %s)."
        % (verdict(create, ANALYSER_CREATE_TARGET_US) or "not measured"),
        "",
        "The transform alone (bench/fft_bench.cpp): the measured plan against FFTW's estimate, and the",
        "planner's thread's planning wall time on a first run and from saved wisdom.",
        "",
        table(["size", "measured plan (µs)", "estimate plan (µs)", "planning, first run", "planning, from wisdom"],
              transforms),
    ])


def editor_section(events):
    # The 1 ms target covers the default window and the longest beat window;
    # the longest plain window is measured beside them and has none.
    meters = [("default window (100 ms)", "pushMeters/0/1", True),
              ("16 bars at 60 bpm, with a reference", "pushMeters/1/1", True),
              ("5000 ms, with a reference", "pushMeters/2/1", False)]
    rows = []
    for label, name, target in meters:
        value = events.time_us(name)
        ms = None if value is None else value / 1e3
        rows.append(["meter push, " + label, number(ms, 3, " ms"), "≤ 1 ms" if target else "",
                     verdict(ms, 1.0) if target else ""])
    # The message thread's wall time per push is what the host feels; the
    # peers' transforms run on worker threads meanwhile, so the CPU time of
    # all threads is given beside it. Older runs without the counters fall
    # back to the main thread's CPU time.
    peer_targets = {(8192, 0): 3.0, (8192, 4): 1.0, (8192, 23): 2.0, (65536, 23): 6.0}
    for block in (256, 8192, 65536):
        for peers in (0, 4, 23):
            name = "pushSpectrum/%d/%d/1" % (block, peers)
            row = events.get(name)
            if row is None:
                continue
            if "wall_ms" in row:
                ms, cpu = row["wall_ms"], row["cpu_ms"]
            else:
                ms, cpu = events.time_us(name) / 1e3 / 2, None  # two pushes per iteration
            target = peer_targets.get((block, peers))
            rows.append(["spectrum push, block %d, %d peers" % (block, peers),
                         number(ms, 3, " ms") + ("" if cpu is None else " (CPU, all threads: %s)" % number(cpu, 3, " ms")),
                         "" if target is None else "≤ %g ms" % target, "" if target is None else verdict(ms, target)])
    return "\n".join([
        "The editor's two timer events on the message thread, each building its frame and serialising",
        "it into the script the web view runs (bench/editor_events_bench.cpp, per push): the meter push in",
        "CPU time, the spectrum push in the message thread's wall time with the process's CPU time beside it.",
        "",
        table(["push", "time", "target", "verdict"], rows),
    ])


def bridge_section(bridge, script_trip, script):
    rows = []
    for label, bench, name in (("small request, loopback peer", bridge, "BM_RoundTripSmall"),
                               ("1 MB reply, loopback peer", bridge, "BM_RoundTrip1MBReply"),
                               ("ping, real script, fast tick", script_trip, "BM_PingFastTick"),
                               ("session info, real script, fast tick", script_trip, "BM_SessionInfoFastTick"),
                               ("session info, real script, 100 ms tick", script_trip, "BM_SessionInfoLiveTick")):
        value = bench.time_us(name, "real_time")
        rows.append([label, number(None if value is None else value / 1e3, 3, " ms")])
    lines = [
        "Round trips through the native bridge (wall time per request): bench/live_bridge_bench.cpp against",
        "the tests' loopback peer, bench/live_script_round_trip_bench.cpp against the real script in the",
        "stand-in of Live.",
        "",
        table(["round trip", "time"], rows),
        "",
    ]
    if script:
        lines.append("The script's reader takes a %d-byte request, in 8 KB reads, in %s ms (median of %d; "
                     "the former whole-buffer re-parse: %s ms), bench/live_script_bench.py, python %s."
                     % (script["requestBytes"], number(script["readerMedianMs"], 2), script["readerRuns"],
                        number(script["formerMedianMs"], 1), script["python"]))
    else:
        lines.append("The script's parse of 1 MB: not measured.")
    return "\n".join(lines)


def page_section(page):
    if not page:
        return "Not measured."
    rows = []
    for key, label, rate in (("meters", "meter frame (%d bytes of JSON)", 30),
                             ("spectrum", "spectrum frame (%d bytes of JSON)", 16)):
        entry = page[key]
        rows.append([label % entry["jsonBytes"], number(entry["meanMs"], 3, " ms"), number(entry["p95Ms"], 1, " ms"),
                     "%d/s" % rate])
    busy = page["realRate"]
    return "\n".join([
        "The built page in headless Chromium (%s) in plug-in mode against the stand-in of the editor's side"
        % page.get("browser", "?"),
        "(webui/tests/browser/nativeStandIn.js), by webui/tools/pageEventsTiming/measure.js: each frame is",
        "handed to the framework's emitByBackend as the editor's script does (JSON text, parsed there) and",
        "timed until the page's stores and React have handled it (%d frames each after %d to warm up; the"
        % (page["frames"], page["warmUp"]),
        "transport plays and the chroma moves, so every frame re-renders its widget; layout and paint not",
        "included). The browser's clock has a 0.1 ms grain, so the mean is the figure to read. No target.",
        "",
        table(["frame", "mean", "95th percentile", "rate"], rows),
        "",
        "The main thread's busy time (the browser's task time, with style, layout and paint) while both",
        "events arrive at their rates for %d s: %s %% of one core when the frames change what the page shows,"
        % (busy["seconds"], number(busy["busyPercent"], 1)),
        "%s %% when they do not (the program at its default settings, with no sound, sends such frames);"
        % number(busy["stillBusyPercent"], 1),
        "the page with no events: %s %%." % number(busy["idlePercent"], 1),
    ])


def program_cost_by_kind(run):
    """CPU share of one run by kind of process: the program is the first in the
    tree, the web views' helpers are the program started again (same name)."""
    by = {"program": 0.0, "helper": 0.0, "web": 0.0, "network": 0.0, "other": 0.0}
    processes = run["processes"]
    for i, p in enumerate(processes):
        name = p["name"]
        if i == 0:
            by["program"] += p["cpuPercent"]
        elif name == processes[0]["name"]:
            by["helper"] += p["cpuPercent"]
        elif name.startswith("WebKitWebProces"):
            by["web"] += p["cpuPercent"]
        elif name.startswith("WebKitNetwork"):
            by["network"] += p["cpuPercent"]
        else:
            by["other"] += p["cpuPercent"]
    return by


def program_case_title(case, windows, standalone):
    host = "the standalone program" if standalone else "the scripted host"
    sound = "fed a tone" if case == "playing" else "no sound"
    return "%s, %d window%s, %s" % (host, windows, "" if windows == 1 else "s", sound)


def program_section(runs, target_per_window=10.0, target_further_mb=120.0):
    if not runs:
        return "Not measured."
    lines = [
        "Measured by bench/program_cost.sh: CPU time of every process from /proc (utime + stime) over",
        "%d s after %d s to settle, as a share of one core; memory as PSS summed over the processes (RSS"
        % (round(runs[0]["seconds"]), runs[0]["settleSeconds"]),
        "summed in brackets: it counts shared pages in each process). The standalone program runs at its",
        "default settings (a fresh home, no sound card, the page shown at 1180 × 980 on Xvfb); the",
        "scripted host of the end-to-end test runs one instance per window, fed at the audio device's pace.",
        "Target: at most %.0f %% of one core per open window; at most %.0f MB (PSS) per further window."
        % (target_per_window, target_further_mb),
        "The framework's window timer runs at the display's rate (100 Hz on Xvfb, which reports none)",
        "only while the window has something to paint: the page is drawn by WebKit's processes.",
    ]
    # Runs of earlier versions of the script had no case: the standalone, idle.
    groups = {}
    for run in runs:
        key = (run.get("case", "idle"), run.get("windows", 1), run["processes"][0]["name"].startswith("Velorin"))
        groups.setdefault(key, []).append(run)
    one_window_pss = {}
    for (case, windows, standalone), group in groups.items():
        if windows == 1:
            one_window_pss[(case, standalone)] = statistics.median(
                sum(p["pssKiB"] for p in run["processes"]) / 1024 for run in group)
    header = ["run", "load before/after", "program", "web view helpers", "WebKit web processes", "WebKit network",
              "total CPU", "per window", "target ≤ %.0f %%" % target_per_window, "PSS (RSS)"]
    for (case, windows, standalone), group in sorted(groups.items(), key=lambda item: (not item[0][2], item[0][1], item[0][0])):
        rows = []
        further = []
        for i, run in enumerate(group, 1):
            by = program_cost_by_kind(run)
            total = sum(by.values())
            pss = sum(p["pssKiB"] for p in run["processes"]) / 1024
            rss = sum(p["rssKiB"] for p in run["processes"]) / 1024
            rows.append([i, "%s / %s" % (run["loadBefore"].split()[0], run["loadAfter"].split()[0]),
                         number(by["program"], 1, " %"), number(by["helper"], 1, " %"), number(by["web"], 1, " %"),
                         number(by["network"], 1, " %"), number(total, 1, " %"), number(total / windows, 1, " %"),
                         verdict(total / windows, target_per_window), "%.0f MB (%.0f MB)" % (pss, rss)])
            if windows > 1 and (case, standalone) in one_window_pss:
                further.append((pss - one_window_pss[(case, standalone)]) / (windows - 1))
        title = program_case_title(case, windows, standalone)
        lines += ["", "### " + title[0].upper() + title[1:], "", table(header, rows)]
        if further:
            median = statistics.median(further)
            lines += ["", "PSS per further window (against the median of the one-window runs): median %.0f MB, "
                      "%s (target ≤ %.0f MB)." % (median, verdict(median, target_further_mb), target_further_mb)]
    return "\n".join(lines)


def main():
    folder = sys.argv[1]
    bench = {name: Benchmarks(load_json(folder, name + ".json"))
             for name in ("chain_bench", "metering_bench", "analyser_bench", "fft_bench", "editor_events_bench",
                          "live_bridge_bench", "live_script_round_trip_bench")}
    machine = load_json(folder, "machine.json") or {}
    load = []
    if os.path.exists(os.path.join(folder, "load.txt")):
        with open(os.path.join(folder, "load.txt"), encoding="utf-8") as f:
            load = [(float(t), float(v)) for t, v in (line.split() for line in f if line.strip())]
    runs = []
    if os.path.exists(os.path.join(folder, "program.json")):
        with open(os.path.join(folder, "program.json"), encoding="utf-8") as f:
            runs = [json.loads(line) for line in f if line.strip()]

    sections = [
        ("Performance report", None),
        ("", "Written by `scripts/perf-report.sh` from the benchmarks in `bench/` and the page's timing tool; "
             "regenerate it rather than editing it. The machine is shared, so figures measured under load "
             "are higher than on a quiet machine; CPU-time counters are used where they exist.\n\n"
             + machine_section(machine, load)),
        ("Engine", engine_section(bench["chain_bench"], bench["metering_bench"])),
        ("Metering against libebur128", metering_section(bench["metering_bench"])),
        ("Analyser", analyser_section(bench["analyser_bench"], bench["fft_bench"])),
        ("Editor events", editor_section(bench["editor_events_bench"])),
        ("Live bridge", bridge_section(bench["live_bridge_bench"], bench["live_script_round_trip_bench"],
                                       load_json(folder, "live_script.json"))),
        ("Page event handling", page_section(load_json(folder, "page_events.json"))),
        ("Whole program", program_section(runs)),
    ]
    out = []
    for title, body in sections:
        if title and body is None:
            out.append("# " + title)
        elif title:
            out.append("## " + title + "\n\n" + body)
        else:
            out.append(body)
    print("\n\n".join(out))


if __name__ == "__main__":
    main()
