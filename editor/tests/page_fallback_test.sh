#!/usr/bin/env bash
# A plug-in window whose web view can never load the page says so instead of
# staying blank: after the bound without a call from the page it tries a
# fresh web view, and after another one it draws a sentence that names the
# debug dump's keys, which then write a dump whose trace tells what happened.
# The web view's helper process is ended as it starts (a preloaded library),
# so the window says so after twice the editor's bound of 20 s.
#
# Usage: page_fallback_test.sh <editor host> <VST3 bundle> <helper-ending library> <screenshot folder>
set -euo pipefail

host=${1:?usage: $0 <editor host> <VST3 bundle> <helper-ending library> <screenshot folder>}
bundle=${2:?}
library=${3:?}
shots=${4:?}

# shellcheck source=page_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/page_window.sh"

sentence_colour='#DCE3FF' # the editor's sentence (VelorinAudioProcessorEditor.cpp)

mkdir -p "$shots"
rm -f "$shots/vst3-no-page.png"
start_page_session 1280x1100x24

LD_PRELOAD=$library "$host" "$bundle" 120 </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^Velorin VST3 editor$')
started=$SECONDS
words=0
while (( SECONDS - started < 90 )); do
  kill -0 "$app_pid" 2>/dev/null || fail "the host ended while its window waited for the page"
  import -window "$window" "$shots/vst3-no-page.png" 2>/dev/null && words=$(count_colour "$shots/vst3-no-page.png" "$sentence_colour")
  (( words >= 300 )) && break
  sleep 0.5
done
(( words >= 300 )) || fail "the window did not say that the page did not load ($words pixels of the sentence; see $shots/vst3-no-page.png)"
mark=$(count_colour "$shots/vst3-no-page.png" "$mark_colour")
(( mark < mark_least )) || fail "the window shows the page's header image although the page cannot load"

# The sentence's keys write a debug dump there; its trace has the fresh web
# view and the giving up.
dump=$(debug_dump_by_keyboard "$window" 200 200)
grep -q 'loading it in a fresh web view' "$dump/trace.txt" || fail "the dump's trace has no fresh web view: $(cat "$dump/trace.txt")"
grep -q 'saying so in the window' "$dump/trace.txt" || fail "the dump's trace does not say that the window gave up: $(cat "$dump/trace.txt")"
[[ -s $dump/screenshot.png ]] || fail "the dump has no picture of the window"

kill -TERM "$app_pid"
wait_for_exit "the VST3 host"
grep -q '^closed$' "$work/program.log" || fail "the VST3 host did not close the editor and the plug-in"
echo "vst3 without a page: the window said so after $((SECONDS - started)) s and wrote a debug dump by its keys"
