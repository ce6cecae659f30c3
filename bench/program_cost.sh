#!/usr/bin/env bash
# The whole program's cost with its page shown, at the default settings: it
# runs on an X server of its own with a throw-away home (so no saved settings
# and no sound card), waits until the page is up, then counts the CPU time of
# all its processes (the program, the web views' helper processes and
# WebKit's processes: every descendant) over a window, and sums their memory
# (PSS and RSS). Prints one JSON object.
#
# Usage: program_cost.sh [--playing] [--windows N] <program> [seconds] [settle seconds]
#
# Without options the program is the standalone program, with no sound. With
# --playing or --windows it is the scripted host of the end-to-end test
# (velorin_scripted_host), which runs N instances (1 to 4), each with its
# editor in a window of its own, fed at the audio device's pace; --playing
# feeds each one a 220 Hz tone, as a producer always has sound playing.
#
# On the shared virtual machines here a process's CPU time reads higher when
# the machine is quiet than when it is busy (up to twice as high at a load
# of 1-2 as at 6-10). The likely reason: its processes wake several hundred
# times a second, and waking an idle virtual CPU looks charged to the woken
# process. Compare versions by runs interleaved in one period, and note the
# load beside each figure.
set -euo pipefail

playing=false
windows=0
while [[ ${1:-} == --* ]]; do
  case $1 in
    --playing) playing=true; shift ;;
    --windows) windows=${2:?--windows takes a count}; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
program=${1:?usage: $0 [--playing] [--windows N] <program> [seconds] [settle seconds]}
seconds=${2:-20}
settle_s=${3:-10}
scripted=false
if $playing || ((windows > 0)); then
  scripted=true
  ((windows > 0)) || windows=1
fi
case_name=idle
$playing && case_name=playing

# shellcheck source=../processor/tests/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../processor/tests/x11_session.sh"
start_xvfb 1280x1024x24
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
if $scripted; then
  # The host reads its commands from standard input: a FIFO held open here.
  mkfifo "$work/commands"
  "$program" "$windows" <"$work/commands" >"$work/answers" 2>"$work/program.log" &
  app_pid=$!
  exec 4>"$work/commands"
  for _ in $(seq 300); do
    grep -qx ready "$work/answers" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || fail "the host ended before its windows showed"
    sleep 0.1
  done
  grep -qx ready "$work/answers" || fail "the host's windows did not show within 30 s"
  if $playing; then
    for n in $(seq "$windows"); do
      echo "wave $n 10 0" >&4
    done
  fi
else
  windows=1
  start_standalone_window "$program" 30
fi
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
printf '{"case": "%s", "windows": %s, "seconds": %s, "settleSeconds": %s, "loadBefore": "%s", "loadAfter": "%s", "processes": [%s]}\n' \
  "$case_name" "$windows" "$wall_s" "$settle_s" "$load_before" "$load_after" "$joined"
