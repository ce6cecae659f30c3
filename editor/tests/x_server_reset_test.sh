#!/usr/bin/env bash
# The page shows although the X server resets while the web view's helper
# process connects to it. An X server resets when its last client leaves
# (Xvfb and Xorg do by default, and drop every connection still setting up),
# so a helper that connects while its program holds no connection of its own
# loses its connection whenever a short-lived client (a screenshot, xdotool)
# leaves at that moment: now and then on a busy machine, and every time here,
# where a preloaded library has such a client come and go as soon as the
# helper has connected. The helper then could not open the display, and the
# window stayed empty until the editor's fresh web view took over.
#
# Usage: x_server_reset_test.sh <standalone> <editor host> <VST3 bundle> <resetting library> <screenshot folder>
set -euo pipefail

standalone=${1:?usage: $0 <standalone> <editor host> <VST3 bundle> <resetting library> <screenshot folder>}
host=${2:?}
bundle=${3:?}
library=${4:?}
shots=${5:?}

# shellcheck source=page_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/page_window.sh"

# The helper's own words when it cannot open the display: GTK's, and ours
# since the helper asks again before it gives up.
helper_lost_display() {
  grep -E 'cannot open display|could not open the X display' "$work/program.log"
}

mkdir -p "$shots"
rm -f "$shots/vst3-x-reset.png" "$shots/standalone-x-reset.png"
start_page_session 1280x1100x24

LD_PRELOAD=$library "$host" "$bundle" 120 </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin VST3 editor$')
wait_for_page "$window" "$shots/vst3-x-reset.png"
lost=$(helper_lost_display) && fail "the plug-in's web view lost the X display: $lost"
kill -TERM "$app_pid"
wait_for_exit "the VST3 host"
echo "vst3: page shown while the X server reset as the web view's helper connected"

LD_PRELOAD=$library "$standalone" </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin$')
wait_for_page "$window" "$shots/standalone-x-reset.png"
lost=$(helper_lost_display) && fail "the standalone's web view lost the X display: $lost"
close_by_title_bar "$window" "$app_pid" "$exit_wait_s" || true
wait_for_exit "the standalone program"
echo "standalone: page shown while the X server reset as the web view's helper connected"
