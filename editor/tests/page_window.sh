# shellcheck shell=bash
# Sourced by the window tests of the page: the X session of x11_session.sh,
# and how they find the program's window, see its page and ask it for a
# debug dump.
#
# The page shows its header image, a light grey mark that only that image
# has, which proves at once that the shell, the page script, the style sheet
# (it draws the 512-pixel image at 36 x 36) and the image itself came through
# the resource provider. The tests count that grey in screenshots.

page_wait_s=60
exit_wait_s=20
# A page still loading keeps the web view's processes busy: it is waited for
# as long as they work, up to page_limit_s; page_stall_s without any work and
# without a change on the screen means it is stuck. (Under a sanitizer or on
# a loaded machine a page has taken well over a minute.)
page_stall_s=30
page_limit_s=300

mark_colour='#C8C8C8'    # the header image's face (webui/tools/drawImages.js)
mark_least=300           # the face at 36 x 36 has about 700 such pixels; at
mark_most=1300           # its natural 512 x 512 (no style sheet) far more

# shellcheck source=../../processor/tests/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../processor/tests/x11_session.sh"

# An X server of the test's own with one screen of the given size, and a
# throw-away home for the program, so that no setting of this machine's
# reaches it.
start_page_session() { # screen
  start_xvfb "$1"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
  mkdir -p "$XDG_CONFIG_HOME"
}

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

# CPU time, in clock ticks, used so far by the processes below the given one:
# the web view's helper and WebKit's processes behind it.
descendants_ticks() { # pid
  local total=0 child
  for child in $(pgrep -P "$1" 2>/dev/null); do
    # utime, stime, cutime and cstime follow the command name's parenthesis.
    total=$((total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$child/stat" 2>/dev/null || echo 0)))
    total=$((total + $(descendants_ticks "$child")))
  done
  echo "$total"
}

# Waits until the page shows its header image at its styled size, as long as
# the page makes progress (see page_stall_s); keeps the screenshot.
wait_for_page() { # window screenshot
  local mark=0 ticks last_mark=-1 last_ticks=-1 start=$SECONDS progress=$SECONDS
  while (( SECONDS - progress < page_stall_s && SECONDS - start < page_limit_s )); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while its page loaded"
    if import -window "$1" "$2" 2>/dev/null; then
      mark=$(count_colour "$2" "$mark_colour")
      (( mark >= mark_least && mark <= mark_most )) && return 0
    fi
    ticks=$(descendants_ticks "$app_pid")
    if (( ticks != last_ticks || mark != last_mark )); then
      progress=$SECONDS last_ticks=$ticks last_mark=$mark
    fi
    sleep 0.5
  done
  fail "the page did not show its header image: $((SECONDS - progress)) s without progress after $((SECONDS - start)) s ($mark pixels of it; see $2)"
}

# Presses Ctrl+Shift+D in the page, which asks for a debug dump; prints the
# dump's folder once its three files are there. A click on an empty spot of
# the page first gives the page the keyboard (there is no window manager to
# do it); by default the spot is the empty space below the cards.
debug_dump_by_keyboard() { # window [x y of the spot, in the window]
  local folder=$XDG_CONFIG_HOME/Ombrafex/Velorin/debug dump
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local spot_x=$((X + ${2:-$((WIDTH / 2))})) spot_y=$((Y + ${3:-$((HEIGHT - 40))})) sync
  for _ in $(seq 10); do
    # --sync waits for the pointer to move, for many seconds when it is on the spot already.
    sync=(--sync)
    [[ $(xdotool getmouselocation 2>/dev/null) == "x:$spot_x y:$spot_y "* ]] && sync=()
    # Bounded: a --sync that never sees the pointer arrive is tried again.
    timeout 10 xdotool mousemove "${sync[@]}" "$spot_x" "$spot_y" click 1 sleep 0.3 \
      key --clearmodifiers ctrl+shift+d 2>/dev/null || true
    for _ in $(seq 20); do
      dump=$(find "$folder" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | sort | tail -n 1)
      if [[ -n $dump && -s $dump/screenshot.png && -s $dump/state.json && -s $dump/trace.txt ]]; then
        echo "$dump"
        return 0
      fi
      sleep 0.1
    done
  done
  [[ -n ${dump:-} ]] && fail "the debug dump in $dump lacks files: $(ls "$dump")"
  fail "Ctrl+Shift+D in the page made no debug dump under $folder"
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
