#!/usr/bin/env bash
# Opens and closes the plug-in's editor in the VST3 test host many times and
# counts the windows whose page has not drawn (its header image, see
# page_window.sh) within a bound. The suite runs a short round of it
# (editor_window_reopen); a run by hand, for as long as it takes, measures how
# often a window stays blank, alone, with every core kept busy, and with
# several windows opening at once.
#
# Each lane is an X server of its own with one host on it, which loads the
# plug-in in one or more instances and opens all their editors at once; the
# lanes open their windows in rounds, all at the same moment. Between rounds a
# host closes its editors and opens them again (as a producer closes and
# reopens a plug-in's window), and every few rounds a new host starts. A
# window that has not drawn within the bound is watched a while longer (to
# tell a late page from one that never comes), and its screenshot, the host's
# output, its processes and the X windows of the web view are kept. The
# editor's own second try with a fresh web view (see PageWatch) starts only at
# its bound of 20 s, so with a bound of 20 s or less the count shows how the
# first web view fared; a later page may be the fresh web view's.
#
# Usage: editor_window_stress.sh <editor host> <VST3 bundle> [options]
#   --openings N   windows opened in all (default 30)
#   --lanes N      hosts opening their windows at once (default 1)
#   --instances N  plug-in instances, and so windows, in each host (1-4, default 1)
#   --reopen N     rounds a host stays for, reopening its windows (default 5)
#   --load N       busy processes kept running meanwhile (default 0; "all": one per core)
#   --bound S      seconds a page has to draw (default 20)
#   --watch S      seconds a window past the bound is still watched (default 40)
#   --out DIR      where the results and the blank windows' evidence go
#                  (default: a new folder under /tmp)
# Prints one line per window and a summary; exits 1 when a window stayed blank.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# One lane: runs in a process of its own, with its own X server.
if [[ ${1:-} == --lane ]]; then
  lane=$2 host=$3 bundle=$4 rounds=$5 instances=$6 reopen=$7 bound=$8 watch=$9 out=${10}
  # shellcheck source=page_window.sh
  source "$here/page_window.sh"
  # Rows of two windows (see the host) of about 1190 x 1015 pixels.
  if (( instances == 1 )); then start_page_session 1280x1100x24; else start_page_session 2460x$(( (instances + 1) / 2 * 1040 + 40 ))x24; fi

  now_ms() { date +%s%3N; }

  drawn() { # window png
    import -window "$1" "$2" 2>/dev/null || return 1
    local mark
    mark=$(count_colour "$2" "$mark_colour")
    (( mark >= mark_least && mark <= mark_most ))
  }

  stop_host() {
    [[ -n $app_pid ]] || return 0
    kill -TERM "$app_pid" 2>/dev/null || true
    for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
  }

  # The host's processes (itself, the web views' helpers and WebKit's behind
  # them) and the X windows, where the web view's own window shows as mapped
  # or not inside the editor's.
  evidence() { # folder
    {
      ps -o pid=,stat=,wchan:32=,etimes=,time=,args= --ppid "$app_pid" -p "$app_pid" 2>/dev/null | cut -c1-200
      for child in $(pgrep -P "$app_pid" 2>/dev/null); do
        ps -o pid=,stat=,wchan:32=,etimes=,time=,args= --ppid "$child" 2>/dev/null | cut -c1-200
      done
    } >"$1/processes.txt"
    xwininfo -root -tree >"$1/windows.txt" 2>&1 || true
    local id
    for id in $(grep -oE '0x[0-9a-f]+ "Velorin"' "$1/windows.txt" | cut -d' ' -f1); do
      echo "$id: $(xwininfo -id "$id" 2>/dev/null | grep -E 'Map State' | xargs) $(xprop -id "$id" _XEMBED_INFO 2>/dev/null)"
    done >>"$1/windows.txt"
  }

  opened=0 host_rounds=0
  for round in $(seq "$rounds"); do
    while [[ ! -e $out/.round.$round ]]; do sleep 0.05; done
    start=$(now_ms)
    if [[ -z $app_pid ]] || (( host_rounds >= reopen )) || ! kill -0 "$app_pid" 2>/dev/null; then
      stop_host
      "$host" "$bundle" 3600 "$instances" </dev/null >"$work/program.log" 2>&1 &
      app_pid=$! opened=0 host_rounds=0
    else
      kill -USR1 "$app_pid"
    fi
    host_rounds=$((host_rounds + 1))
    opened=$((opened + instances))

    # The windows of this round: all of them once the host says so.
    windows=()
    while (( $(now_ms) - start < (bound + watch) * 1000 )); do
      kill -0 "$app_pid" 2>/dev/null || break
      if (( $(grep -c '^editor open' "$work/program.log" || true) >= opened )); then
        mapfile -t windows < <(xdotool search --maxdepth 1 --onlyvisible --pid "$app_pid" --name '^Velorin VST3 editor$' 2>/dev/null || true)
        (( ${#windows[@]} >= instances )) && break
      fi
      sleep 0.1
    done

    declare -A result=() seconds=()
    for w in "${windows[@]}"; do result[$w]=; done
    pending=${#windows[@]}
    evidence_taken=
    while (( pending > 0 )); do
      elapsed=$(( $(now_ms) - start ))
      kill -0 "$app_pid" 2>/dev/null || break
      for w in "${windows[@]}"; do
        [[ -z ${result[$w]} ]] || continue
        if drawn "$w" "$work/shot-$w.png"; then
          seconds[$w]=$(printf '%d.%d' $((elapsed / 1000)) $((elapsed % 1000 / 100)))
          if (( elapsed <= bound * 1000 )); then result[$w]=drawn; else result[$w]=late; fi
          pending=$((pending - 1))
        elif (( elapsed > (bound + watch) * 1000 )); then
          result[$w]=blank
          pending=$((pending - 1))
        fi
      done
      if (( pending > 0 && elapsed > bound * 1000 )) && [[ -z $evidence_taken ]]; then
        evidence_taken=$out/lane$lane-round$round
        mkdir -p "$evidence_taken"
        evidence "$evidence_taken"
        for w in "${windows[@]}"; do
          [[ -z ${result[$w]} && -s $work/shot-$w.png ]] && cp "$work/shot-$w.png" "$evidence_taken/window-$w.png"
        done
      fi
      sleep 0.25
    done
    if [[ -n $evidence_taken ]]; then
      cp "$work/program.log" "$evidence_taken/host.log"
      for w in "${windows[@]}"; do [[ ${result[$w]} == blank ]] && cp "$work/shot-$w.png" "$evidence_taken/window-$w.png" 2>/dev/null; done
    fi

    x_errors=$(grep -c '^X error' "$work/program.log" || true)
    n=0
    for w in "${windows[@]}"; do
      n=$((n + 1))
      printf '%s lane %s round %s window %s: %s%s (%s X errors)\n' "$(date +%T)" "$lane" "$round" "$n" \
        "${result[$w]:-ended}" "${seconds[$w]:+ in ${seconds[$w]} s}" "$x_errors"
    done >>"$out/results.txt"
    for (( ; n < instances; n++ )); do
      printf '%s lane %s round %s window %s: no window (%s X errors)\n' "$(date +%T)" "$lane" "$round" "$((n + 1))" "$x_errors"
    done >>"$out/results.txt"
    unset result seconds
    touch "$out/.done.$lane.$round"
  done
  stop_host
  exit 0
fi

host=${1:?usage: $0 <editor host> <VST3 bundle> [--openings N] [--lanes N] [--instances N] [--reopen N] [--load N|all] [--bound S] [--watch S] [--out DIR]}
bundle=${2:?}
shift 2
openings=30 lanes=1 instances=1 reopen=5 load=0 bound=20 watch=40 out=
while (( $# )); do
  case $1 in
    --openings) openings=$2 ;;
    --lanes) lanes=$2 ;;
    --instances) instances=$2 ;;
    --reopen) reopen=$2 ;;
    --load) load=$2 ;;
    --bound) bound=$2 ;;
    --watch) watch=$2 ;;
    --out) out=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
(( instances >= 1 && instances <= 4 )) || { echo "--instances is 1 to 4" >&2; exit 2; }
[[ $load == all ]] && load=$(nproc)
[[ -n $out ]] || out=$(mktemp -d /tmp/editor-window-stress.XXXXXX)
mkdir -p "$out"
rm -f "$out"/.round.* "$out"/.done.* "$out/results.txt"
touch "$out/results.txt"
per_round=$((lanes * instances))
rounds=$(( (openings + per_round - 1) / per_round ))

pids=() busy=()
stop() {
  set +e
  local pid
  for pid in "${busy[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -f "$out"/.round.* "$out"/.done.*
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for _ in $(seq "$load"); do
  yes >/dev/null &
  busy+=($!)
done
for lane in $(seq "$lanes"); do
  bash "$0" --lane "$lane" "$host" "$bundle" "$rounds" "$instances" "$reopen" "$bound" "$watch" "$out" &
  pids+=($!)
done

echo "$((rounds * per_round)) openings in $rounds rounds of $lanes hosts with $instances windows each" \
  "(a new host every $reopen rounds), $load busy processes on $(nproc) cores, bound $bound s; results in $out"
started=$SECONDS
for round in $(seq "$rounds"); do
  touch "$out/.round.$round"
  for lane in $(seq "$lanes"); do
    while [[ ! -e $out/.done.$lane.$round ]]; do
      kill -0 "${pids[lane - 1]}" 2>/dev/null || { echo "lane $lane ended early" >&2; exit 2; }
      sleep 0.1
    done
  done
  grep " round $round window " "$out/results.txt" | sort -k3,3n -k7,7n || true
done

count() { grep -c ": $1" "$out/results.txt" || true; }
total=$(wc -l <"$out/results.txt")
drawn=$(count drawn) late=$(count late) blank=$(count blank)
missing=$(( $(count ended) + $(count 'no window') ))
times=$(grep -o 'drawn in [0-9.]*' "$out/results.txt" | awk '{ print $3 }' | sort -n)
pick() { [[ -n $times ]] && echo "$times" | awk -v q="$1" '{ a[NR] = $1 } END { i = int(q * NR + 0.999); if (i < 1) i = 1; print a[i] }'; }
{
  echo "summary: $total openings ($lanes hosts x $instances windows at once, a new host every $reopen rounds;" \
    "$load busy processes on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)) in $((SECONDS - started)) s"
  echo "  drawn within $bound s: $drawn (median $(pick 0.5) s, 90 % $(pick 0.9) s, slowest $(pick 1) s)"
  echo "  drawn later: $late; never drawn within $((bound + watch)) s: $blank; no window or host ended: $missing"
} | tee "$out/summary.txt"
(( late + blank + missing == 0 ))
