#!/usr/bin/env bash
# Both deliverables show the embedded page in their window, under an X server
# of this test's own with a throw-away home and no sound card: the standalone
# program, and the VST3 plug-in's editor opened by a host.
#
# The page shows its header image, a light grey mark that only that image
# has, which proves at once that the shell, the page script, the style sheet
# (it draws the 512-pixel image at 36 x 36) and the image itself came through
# the resource provider. The test looks for that grey in screenshots, keeps
# the last screenshot of each deliverable, and checks that each closes
# cleanly. The page's modes and its calls to the native side are proved in
# the page's own browser tests. While the standalone
# program shows its page, the test counts the meter and spectrum events the
# editor hands to the web view (strace on the program's writes to the web
# view's process), so the count does not depend on what the page shows.
#
# Usage: editor_window_test.sh <standalone> <editor host> <VST3 bundle> <screenshot folder>
set -euo pipefail

standalone=${1:?usage: $0 <standalone> <editor host> <VST3 bundle> <screenshot folder>}
host=${2:?}
bundle=${3:?}
shots=${4:?}
page_wait_s=60
exit_wait_s=20

mark_colour='#C8C8C8'    # the header image's face (webui/tools/drawImages.js)
mark_least=300           # the face at 36 x 36 has about 700 such pixels; at
mark_most=1300           # its natural 512 x 512 (no style sheet) far more

# shellcheck source=../../processor/tests/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../processor/tests/x11_session.sh"

# Pixels of the given colour in a PNG.
count_colour() { # png colour
  convert "$1" -alpha off -fuzz 2% -fill black +opaque "$2" -fill white -opaque "$2" \
    -colorspace gray -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0
}

# Waits for a visible window of the program with the given name (the web
# view's helper process has windows of that name too); prints its id. The
# program names its pid on its windows: that in its own PID namespace.
wait_for_window() { # name [pid the program sees]
  local window own_pid=${2:-$app_pid}
  for _ in $(seq $((page_wait_s * 5))); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its window"
    window=$(xdotool search --onlyvisible --pid "$own_pid" --name "$1" 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && { echo "$window"; return 0; }
    sleep 0.2
  done
  fail "no visible window named $1 within ${page_wait_s} s"
}

# Waits until the page shows its header image at its styled size; keeps the screenshot.
wait_for_page() { # window screenshot
  local mark=0
  for _ in $(seq $((page_wait_s * 2))); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while its page loaded"
    if import -window "$1" "$2" 2>/dev/null; then
      mark=$(count_colour "$2" "$mark_colour")
      (( mark >= mark_least && mark <= mark_most )) && return 0
    fi
    sleep 0.5
  done
  fail "the page did not show its header image within ${page_wait_s} s ($mark pixels of it; see $2)"
}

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

wait_for_exit() { # what
  for _ in $(seq $((exit_wait_s * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$1 still runs ${exit_wait_s} s after it was closed"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  (( status == 0 )) || fail "$1 ended with status $status"
}

mkdir -p "$shots"
rm -f "$shots"/standalone.png "$shots"/standalone-pid1.png "$shots"/vst3.png

start_xvfb 1280x1100x24
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME"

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
close_by_title_bar "$window" "$app_pid" "$exit_wait_s" || true
wait_for_exit "the standalone program"
echo "standalone: page shown and checked on $DISPLAY; $meters_events meter and $spectrum_events spectrum events in 4 s"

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
for _ in $(seq 50); do
  kill -0 "$helper" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$helper" 2>/dev/null; then
  kill -KILL "$helper"
  fail "the web view's helper process outlived its killed host"
fi
echo "vst3: the web view's helper ended with its killed host"
