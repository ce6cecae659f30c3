#!/usr/bin/env bash
# Both deliverables show the embedded page in their window, under an X server
# of this test's own with a throw-away home and no sound card: the standalone
# program, and the VST3 plug-in's editor opened by a host.
#
# The test looks for the page's header image (see page_window.sh) in
# screenshots, keeps the last screenshot of each deliverable, and checks that
# each closes cleanly. The page's modes and its calls to the native side are
# proved in the page's own browser tests; here the standalone's page also
# reads the set of the stand-in of Live, which runs the real control-surface
# script, through the real bridge into its Set grid. While the standalone
# program shows its page, the test counts the meter and spectrum events the
# editor hands to the web view (strace on the program's writes to the web
# view's process), so the count does not depend on what the page shows.
# The page's Ctrl+Shift+D then asks for a debug dump, whose picture of the
# window must show the page's header image too: the web content is drawn by
# another process, so only a picture read from the X server has it.
#
# Usage: editor_window_test.sh <standalone> <editor host> <VST3 bundle> <screenshot folder>
set -euo pipefail

standalone=${1:?usage: $0 <standalone> <editor host> <VST3 bundle> <screenshot folder>}
host=${2:?}
bundle=${3:?}
shots=${4:?}

# shellcheck source=page_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/page_window.sh"

# The page stays: a navigation away that was allowed late would show by now.
still_showing_page() { # window screenshot
  sleep 1
  import -window "$1" "$2" 2>/dev/null || fail "no screenshot of the window"
  local mark
  mark=$(count_colour "$2" "$mark_colour")
  (( mark >= mark_least && mark <= mark_most )) || fail "the page went away (see $2)"
}

# Counts the events the editor hands to its web view over some seconds: they
# go to the web view's process, where the page runs, in writes of the main
# thread (a timer tick's events in one), each naming its event.
count_events() { # seconds
  timeout "$1" strace -p "$app_pid" -e trace=write -s 1000000 -o "$work/writes.log" 2>"$work/strace.log" || true
  [[ -s $work/writes.log ]] || { cat "$work/strace.log" >&2; fail "could not watch the program's writes"; }
  meters_events=$(grep -o 'emitByBackend.\{0,8\}velorinMeters' "$work/writes.log" | wc -l)
  spectrum_events=$(grep -o 'emitByBackend.\{0,8\}velorinSpectrum' "$work/writes.log" | wc -l)
}

mkdir -p "$shots"
rm -f "$shots"/standalone.png "$shots"/standalone-dump.png "$shots"/standalone-live.png "$shots"/standalone-pid1.png "$shots"/vst3.png

start_page_session 1280x1100x24

# The standalone program. With no window manager it draws its own title bar,
# whose rightmost button closes it the way a user does.
"$standalone" </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin$')
wait_for_page "$window" "$shots/standalone.png"
still_showing_page "$window" "$shots/standalone.png"
# About 30 meter events and 15 spectrum events a second; far fewer would mean
# the timer or an event stopped.
count_events 4
(( meters_events >= 20 && spectrum_events >= 10 )) \
  || fail "the page got $meters_events meter and $spectrum_events spectrum events in 4 s"
dump=$(debug_dump_by_keyboard "$window")
cp "$dump/screenshot.png" "$shots/standalone-dump.png"
mark=$(count_colour "$dump/screenshot.png" "$mark_colour")
(( mark >= mark_least && mark <= mark_most )) \
  || fail "the dump's screenshot does not show the page ($mark pixels of its header image; see $shots/standalone-dump.png)"
grep -q '"format": "Standalone"' "$dump/state.json" || fail "the dump's state.json does not name the standalone program"
close_by_title_bar "$window" "$app_pid" "$exit_wait_s" || true
wait_for_exit "the standalone program"
echo "standalone: page shown and checked on $DISPLAY; $meters_events meter and $spectrum_events spectrum events in 4 s;" \
  "a debug dump from the page pictured it"

# With the stand-in of Live running the real control-surface script, the
# standalone's page finds Live through the real bridge and reads the set into
# its grid: the teal of the set's "Group" track, a colour nothing else on the
# page has, shows as the 8 x 8 swatch of its row.
live_host=$(dirname "${BASH_SOURCE[0]}")/../../livelink/tests/live_standin/host.py
mkfifo "$work/live.in"
python3 "$live_host" --port 0 --tick live --set default <"$work/live.in" >"$work/live.out" 2>"$work/live.err" &
live_pid=$!
exec {live_in}>"$work/live.in"
# The stand-in ends at the end of its input; a failing test ends it first.
stop_live_standin() {
  set +e
  exec {live_in}>&-
  kill -TERM "$live_pid" 2>/dev/null
  wait "$live_pid" 2>/dev/null
  cleanup
}
trap stop_live_standin EXIT
for _ in $(seq 100); do
  [[ -s $work/live.out ]] && break
  sleep 0.1
done
read -r ready live_port <"$work/live.out" || true
[[ $ready == ready ]] || { cat "$work/live.out" "$work/live.err" >&2; fail "the stand-in of Live did not start"; }
mkdir -p "$XDG_CONFIG_HOME/Ombrafex/Velorin"
printf '{"port": %d, "scriptDir": ""}\n' "$live_port" >"$XDG_CONFIG_HOME/Ombrafex/Velorin/live-bridge.json"

group_colour='#1ABC9C'
"$standalone" </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin$')
wait_for_page "$window" "$shots/standalone-live.png"
swatch=0
for _ in $(seq $((page_wait_s * 2))); do
  import -window "$window" "$shots/standalone-live.png" 2>/dev/null && swatch=$(count_colour "$shots/standalone-live.png" "$group_colour")
  (( swatch >= 40 )) && break
  sleep 0.5
done
(( swatch >= 40 )) || fail "the Set grid did not show Live's tracks within ${page_wait_s} s ($swatch pixels of the Group swatch; see $shots/standalone-live.png)"
close_by_title_bar "$window" "$app_pid" "$exit_wait_s" || true
wait_for_exit "the standalone program with Live"
rm -f "$XDG_CONFIG_HOME/Ombrafex/Velorin/live-bridge.json"
exec {live_in}>&-
wait "$live_pid" || fail "the stand-in of Live did not end with its input: $(tail -n 5 "$work/live.err")"
trap cleanup EXIT
echo "standalone: the page read the stand-in of Live's set into its grid on port $live_port"

# As the first process of a PID namespace (a container's), the program is
# process 1, and so is its helper's parent: the page shows all the same.
namespace=(unshare --pid --fork --kill-child)
"${namespace[@]}" true 2>/dev/null || namespace=(unshare --user --map-root-user --pid --fork --kill-child)
if "${namespace[@]}" true 2>/dev/null; then
  "${namespace[@]}" "$standalone" </dev/null >"$work/program.log" 2>&1 &
  app_pid=$!
  window=$(wait_for_window '^Velorin$' 1)
  wait_for_page "$window" "$shots/standalone-pid1.png"
  close_by_title_bar "$window" "$app_pid" "$exit_wait_s" || true
  wait_for_exit "the standalone program as process 1"
  echo "standalone: page shown as process 1 of its own PID namespace"
else
  echo "standalone as process 1: not checked, this machine allows no PID namespace"
fi

# The plug-in's editor in a VST3 host; SIGTERM makes the host close the
# editor and the plug-in as a host does.
"$host" "$bundle" 120 </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin VST3 editor$')
wait_for_page "$window" "$shots/vst3.png"
still_showing_page "$window" "$shots/vst3.png"
kill -TERM "$app_pid"
wait_for_exit "the VST3 host"
grep -q '^closed$' "$work/program.log" || fail "the VST3 host did not close the editor and the plug-in"
echo "vst3: page shown and checked; screenshots in $shots"

# A host that dies without closing the editor (a crash, a kill) must not leave
# the web view's helper process behind, spinning on its closed pipe.
"$host" "$bundle" 120 </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin VST3 editor$')
helper=$(pgrep -P "$app_pid" -f -- '--juce-gtkwebkitfork-child' | head -n 1) || true
[[ -n $helper ]] || fail "the web view's helper process was not found"
# The framework ends the helper with SIGTERM when the view closes; a helper
# that inherited it blocked keeps the closing window waiting for ever.
blocked=$(awk '/^SigBlk:/ { print $2 }' "/proc/$helper/status")
(( (0x$blocked & 0x4000) == 0 )) || fail "the web view's helper process blocks SIGTERM (SigBlk $blocked)"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
# A helper that has ended but is not yet reaped by the process that adopted
# it (the system's first process, which may take its time) has ended too.
helper_runs() { # pid
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}
for _ in $(seq 50); do
  helper_runs "$helper" || break
  sleep 0.1
done
if helper_runs "$helper"; then
  kill -KILL "$helper"
  fail "the web view's helper process outlived its killed host"
fi
echo "vst3: the web view's helper ended with its killed host"
