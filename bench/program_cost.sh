#!/usr/bin/env bash
# The whole standalone program's cost with its page shown, at the default
# settings: it runs on an X server of its own with a throw-away home (so no
# saved settings and no sound card), waits until the page is up, then counts
# the CPU time of all its processes (the program, the web view's helper
# process and WebKit's processes: every descendant) over a window, and sums
# their memory (PSS and RSS). Prints one JSON object.
#
# Usage: program_cost.sh <standalone program> [seconds] [settle seconds]
set -euo pipefail

program=${1:?usage: $0 <standalone program> [seconds] [settle seconds]}
seconds=${2:-20}
settle_s=${3:-10}

# shellcheck source=../processor/tests/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../processor/tests/x11_session.sh"
start_xvfb 1280x1024x24
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
start_standalone_window "$program" 30
sleep "$settle_s"

# The program and all its descendants, one "pid name" a line.
process_tree() {
  local -A children=()
  local stat pid rest ppid
  for stat in /proc/[0-9]*/stat; do
    { read -r pid rest <"$stat"; } 2>/dev/null || continue
    rest=${rest##*) }        # past the command name, which may hold spaces
    ppid=$(cut -d' ' -f2 <<<"$rest")
    children[$ppid]+=" $pid"
  done
  local queue=("$app_pid") p
  while ((${#queue[@]})); do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    echo "$p $(tr -d '\n' </proc/"$p"/comm 2>/dev/null || echo gone)"
    # shellcheck disable=SC2206
    queue+=(${children[$p]:-})
  done
}

# utime + stime in clock ticks of one process, 0 once it has gone.
ticks() {
  local rest
  rest=$(cat /proc/"$1"/stat 2>/dev/null) || { echo 0; return; }
  rest=${rest##*) }
  awk '{ print $12 + $13 }' <<<"$rest"
}

mapfile -t tree < <(process_tree)
declare -A before=()
for line in "${tree[@]}"; do
  before[${line%% *}]=$(ticks "${line%% *}")
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ns=$(date +%s%N)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

hz=$(getconf CLK_TCK)
wall_s=$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN { print (b - a) / 1e9 }')
entries=()
for line in "${tree[@]}"; do
  pid=${line%% *}
  name=${line#* }
  after=$(ticks "$pid")
  pss=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
  rss=$(awk '/^Rss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
  entries+=("$(printf '{"pid": %s, "name": "%s", "cpuPercent": %s, "pssKiB": %s, "rssKiB": %s}' \
    "$pid" "$name" \
    "$(awk -v t=$((after - ${before[$pid]})) -v hz="$hz" -v s="$wall_s" 'BEGIN { printf "%.2f", 100 * t / hz / s }')" \
    "${pss:-0}" "${rss:-0}")")
done
kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the measurement"

joined=$(IFS=,; echo "${entries[*]}")
printf '{"seconds": %s, "settleSeconds": %s, "loadBefore": "%s", "loadAfter": "%s", "processes": [%s]}\n' \
  "$wall_s" "$settle_s" "$load_before" "$load_after" "$joined"
