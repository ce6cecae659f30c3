#!/usr/bin/env bash
# The debug dump's picture of a window that does not fit on the screen: the
# standalone program's window (its page of 1180 x 980 plus title bar and
# borders) on a screen less tall, once with its bottom running off the screen
# and once pushed off the left and top edges as well. X reads nothing that
# lies off the screen, so the picture must be the on-screen part of the
# window: of that size, and with the page's header image where the screen
# shows it. The pictures are kept in the screenshot folder.
#
# Usage: offscreen_dump_test.sh <standalone> <screenshot folder>
set -euo pipefail

standalone=${1:?usage: $0 <standalone> <screenshot folder>}
shots=${2:?}
screen_w=1280
screen_h=800
# An empty spot of the page's header, in the window: where a click gives the
# page the keyboard while the window's lower part is off the screen.
spot_y=100

# shellcheck source=page_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/page_window.sh"

# The place of the header image's mark in a PNG as "width height left top":
# the largest patch of its grey (a few pixels of text share the grey).
mark_place() { # png
  convert "$1" -alpha off -fuzz 2% -fill black +opaque "$mark_colour" -fill white -opaque "$mark_colour" \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null \
    | awk '/\(255,255,255\)/ && $4 > most { most = $4; place = $2 } END { print place }' | tr 'x+' '  '
}

# Moves the window (there is no window manager to refuse) and waits until the
# server has it there; sets X, Y, WIDTH and HEIGHT.
place_window() { # window x y
  for _ in $(seq 50); do
    xdotool windowmove "$1" "$2" "$3" 2>/dev/null || true
    eval "$(xdotool getwindowgeometry --shell "$1")"
    (( X == $2 && Y == $3 )) && return 0
    sleep 0.1
  done
  fail "the window stays at $X,$Y instead of $2,$3"
}

# Asks for a debug dump by the page's keyboard shortcut and checks its picture
# against the window's place on the screen and a screenshot of the screen.
check_dump() { # name
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local left=$(( X > 0 ? X : 0 )) top=$(( Y > 0 ? Y : 0 ))
  local right=$(( X + WIDTH < screen_w ? X + WIDTH : screen_w ))
  local bottom=$(( Y + HEIGHT < screen_h ? Y + HEIGHT : screen_h ))
  local picture=$shots/offscreen-$1.png dump size mark place w h x y
  dump=$(debug_dump_by_keyboard "$window" $((WIDTH / 2)) "$spot_y")
  cp "$dump/screenshot.png" "$picture"
  import -window root "$work/screen.png"
  size=$(identify -format '%wx%h' "$picture")
  [[ $size == "$((right - left))x$((bottom - top))" ]] \
    || fail "$1: the dump's picture is $size, not the $((right - left))x$((bottom - top)) of the window on the screen (window ${WIDTH}x${HEIGHT} at $X,$Y; see $picture)"
  mark=$(count_colour "$picture" "$mark_colour")
  (( mark >= mark_least && mark <= mark_most )) \
    || fail "$1: the dump's picture does not show the page ($mark pixels of its header image; see $picture)"
  # The picture starts where the window meets the screen's top left corner.
  read -r w h x y <<<"$(mark_place "$work/screen.png")"
  place=$(mark_place "$picture")
  [[ $place == "$w $h $((x - left)) $((y - top))" ]] \
    || fail "$1: the header image (width height left top) is at $place in the dump's picture, at $w $h $((x - left)) $((y - top)) on the screen (see $picture)"
  # A second dump within the same second would write into this folder.
  mv "$dump" "$work/dump-$1"
  echo "$1: the window ${WIDTH}x${HEIGHT} at $X,$Y gave a $size picture with the header image at $place"
}

mkdir -p "$shots"
rm -f "$shots"/offscreen-*.png

start_page_session "${screen_w}x${screen_h}x24"

"$standalone" </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin$')
# The window first shows small, then takes its editor's size; the framework
# centres it on the screen even when it is taller, so it runs off both edges.
for _ in $(seq $((page_wait_s * 10))); do
  eval "$(xdotool getwindowgeometry --shell "$window")"
  (( HEIGHT > screen_h )) && break
  sleep 0.1
done
(( HEIGHT > screen_h )) || fail "the window is ${WIDTH}x${HEIGHT}, not taller than the ${screen_w}x${screen_h} screen"

place_window "$window" "$X" 0
wait_for_page "$window" "$work/page.png"
check_dump bottom-off

place_window "$window" -10 -40
check_dump left-top-off

kill -TERM "$app_pid"
wait_for_exit "the standalone program"
echo "the debug dump pictured the on-screen part of the window on a ${screen_w}x${screen_h} screen; pictures in $shots"
