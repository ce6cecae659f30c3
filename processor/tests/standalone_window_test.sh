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

# shellcheck source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"
start_xvfb 1280x1024x24

# Both point into the throw-away folder, apart, so the test shows which one
# the settings file follows.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
start_standalone_window "$program" "$window_wait_s"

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
close_by_title_bar "$window" "$app_pid" "$exit_wait_s" || fail "the program still runs ${exit_wait_s} s after its close button"
status=0
wait "$app_pid" || status=$?
app_pid=
(( status == 0 )) || fail "the program ended with status $status"

settings=$XDG_CONFIG_HOME/Velorin/Velorin.settings
[[ -s $settings ]] || fail "no $settings"
grep -q 'name="filterState"' "$settings" || fail "the settings file holds no plug-in state"

echo "window $window on $DISPLAY ($colours colours); settings in ${settings#"$work"/}"
