#!/usr/bin/env bash
# Starts the standalone program on an X server of its own, with no sound card
# and a throw-away home, and checks that it shows its window, paints it and
# quits through the window's close button, saving its settings in that home.
#
# Usage: standalone_window_test.sh <path to the standalone program>
set -euo pipefail

program=${1:?usage: $0 <standalone program>}
window_wait_s=30
exit_wait_s=15

work=$(mktemp -d)
xvfb_pid=
app_pid=

cleanup() {
  set +e
  # Only the two processes this script started.
  if [[ -n $app_pid ]]; then
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  if [[ -n $xvfb_pid ]]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*" >&2
  if [[ -s $work/program.log ]]; then
    echo "--- program output ---" >&2
    cat "$work/program.log" >&2
  fi
  exit 1
}

# Xvfb picks a free display number itself and writes it to the given file
# descriptor once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb reported no display within 10 s"
export DISPLAY=:$(<"$work/display")

# Both point into the throw-away folder, apart, so the test shows which one
# the settings file follows.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
"$program" </dev/null >"$work/program.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq $((window_wait_s * 5))); do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its window"
  window=$(xdotool search --onlyvisible --name '^Velorin$' 2>/dev/null | head -n 1) || true
  [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || fail "no visible window named Velorin within ${window_wait_s} s"

# Painted, not a flat rectangle: JUCE paints after mapping, so allow a moment.
colours=0
for _ in $(seq 25); do
  colours=$(import -window "$window" png:- 2>/dev/null | convert png:- -format '%k' info: 2>/dev/null) || colours=0
  (( colours > 16 )) && break
  sleep 0.2
done
(( colours > 16 )) || fail "the window shows only ${colours} colours"

# With no window manager the window draws its own title bar; its rightmost
# button closes the program the way a user does.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + WIDTH - 18)) $((Y + 15)) click 1
for _ in $(seq $((exit_wait_s * 10))); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program still runs ${exit_wait_s} s after its close button"
status=0
wait "$app_pid" || status=$?
app_pid=
(( status == 0 )) || fail "the program ended with status $status"

settings=$XDG_CONFIG_HOME/Velorin/Velorin.settings
[[ -s $settings ]] || fail "no $settings"
grep -q 'name="filterState"' "$settings" || fail "the settings file holds no plug-in state"

echo "window $window on $DISPLAY (${WIDTH}x${HEIGHT}, $colours colours); settings in ${settings#"$work"/}"
