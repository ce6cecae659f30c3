# shellcheck shell=bash
# Sourced by the window tests: an X server of the test's own and one program
# at a time on it, both ended when the test ends however it ends.
#
# Sourcing makes the work folder ($work) and sets the traps. The test then
# calls start_xvfb and starts its program with its output in
# $work/program.log and its pid in $app_pid; a program still running when the
# test ends is killed.

work=$(mktemp -d)
xvfb_pid=
app_pid=

cleanup() {
  set +e
  # Only the processes this script started.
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

# Ends the test with the reason and the end of the program's output.
fail() {
  echo "FAIL: $*" >&2
  if [[ -s $work/program.log ]]; then
    echo "--- program output ---" >&2
    tail -n 60 "$work/program.log" >&2
  fi
  exit 1
}

# Starts Xvfb with one screen of the given size (e.g. 1280x1024x24) and points
# DISPLAY at it. Xvfb picks a free display number itself and writes it to
# descriptor 3 once it accepts connections.
start_xvfb() { # screen
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
  done
  [[ -s $work/display ]] || fail "Xvfb reported no display within 10 s"
  export DISPLAY=:$(<"$work/display")
}

# Starts the standalone program with its output in $work/program.log and
# $app_pid set, and waits for its visible window; sets $window.
start_standalone_window() { # program seconds
  "$1" </dev/null >"$work/program.log" 2>&1 &
  app_pid=$!
  window=
  for _ in $(seq $(($2 * 5))); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its window"
    window=$(xdotool search --onlyvisible --name '^Velorin$' 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && return 0
    sleep 0.2
  done
  fail "no visible window named Velorin within $2 s"
}

# Closes a window through the close button JUCE draws in its own title bar
# (there is no window manager) and waits for the program to leave. A click
# that arrives while the window still settles its size is lost, so the button
# is looked up and clicked again every second until the program has gone.
close_by_title_bar() { # window pid seconds
  local window=$1 pid=$2 seconds=$3
  for _ in $(seq "$seconds"); do
    kill -0 "$pid" 2>/dev/null || return 0
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || return 0
    xdotool mousemove --sync $((X + WIDTH - 18)) $((Y + 15)) click 1 2>/dev/null || true
    for _ in $(seq 10); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
  return 1
}
