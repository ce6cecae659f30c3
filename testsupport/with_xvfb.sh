#!/usr/bin/env bash
# Runs a command with DISPLAY naming an X server of its own, which ends with it.
#
# Usage: with_xvfb.sh <screen, e.g. 1280x800x24> <command> [arguments...]
set -euo pipefail
screen=${1:?usage: $0 <screen> <command> [arguments...]}
shift

# shellcheck source=../processor/tests/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../processor/tests/x11_session.sh"
start_xvfb "$screen"
"$@"
