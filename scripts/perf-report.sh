#!/usr/bin/env bash
# Regenerates bench/REPORT.md: builds the benchmarks, the standalone program
# and the page in the release build, runs the benchmarks (Google Benchmark,
# JSON output, medians of 3 repetitions), the script's benchmark, the page's
# event timing in headless Chromium and the whole program under Xvfb, and
# writes the report from their results. Takes about twenty minutes; not part of
# the test suites. Run it on as quiet a machine as you have: the report
# records the load average during the run.
#
# Usage: scripts/perf-report.sh [report file, default bench/REPORT.md]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
report=${1:-$repo/bench/REPORT.md}

benches=(chain_bench metering_bench analyser_bench fft_bench editor_events_bench live_bridge_bench live_script_round_trip_bench)
configure_release
cmake --build "$release_build" -j 6 --target "${benches[@]}" Velorin_Standalone velorin_scripted_host

# The raw results stay beside the build: bench/report.py <folder> writes the
# report from them again.
results=$release_build/perf-report
rm -rf "$results"
mkdir -p "$results"
sampler=
trap '[[ -z $sampler ]] || kill "$sampler" 2>/dev/null' EXIT

# The 1-minute load average every 5 s while the figures are taken.
(while :; do echo "$(date +%s) $(cut -d' ' -f1 /proc/loadavg)"; sleep 5; done) >"$results/load.txt" &
sampler=$!

python3 - "$results/machine.json" "$(git -C "$repo" rev-parse --short HEAD)" <<'EOF'
import json, os, platform, re, subprocess, sys, time
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
mem = next(int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal"))
debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
json.dump({"date": time.strftime("%Y-%m-%d %H:%M %Z"), "cpu": cpu, "cpus": os.cpu_count(),
           "memory": "%.0f GB" % (mem / 1024 / 1024), "system": "Debian %s, Linux %s" % (debian, platform.release()),
           "build": "Release", "commit": sys.argv[2]}, open(sys.argv[1], "w"))
EOF

for bench in "${benches[@]}"; do
  echo "perf-report: $bench" >&2
  "$release_build/bench/$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$bench.json" --benchmark_out_format=json >/dev/null
done

echo "perf-report: live_script_bench.py" >&2
python3 "$repo/bench/live_script_bench.py" --json >"$results/live_script.json" 2>/dev/null

echo "perf-report: page event timing" >&2
(cd "$repo/webui" && VELORIN_PAGE_DIST="$release_build/editor/page" node tools/pageEventsTiming/measure.js --json) \
  >"$results/page_events.json"

echo "perf-report: the whole program, 5 runs of 20 s in each case" >&2
scripted_host=$release_build/editor/tests/e2e/velorin_scripted_host
for _ in 1 2 3 4 5; do
  "$repo/bench/program_cost.sh" "$release_build/Velorin_artefacts/Release/Standalone/Velorin" 20 >>"$results/program.json"
  "$repo/bench/program_cost.sh" --playing "$scripted_host" 20 >>"$results/program.json"
  "$repo/bench/program_cost.sh" --playing --windows 4 "$scripted_host" 20 >>"$results/program.json"
done

kill "$sampler" 2>/dev/null
sampler=
python3 "$repo/bench/report.py" "$results" >"$report"
echo "perf-report: wrote $report" >&2
