#!/usr/bin/env bash
# Runs the standalone program with a Live to talk to: Live has no Linux
# version, so this starts the tests' stand-in of Live (the real
# control-surface script in a stand-in of Live's objects, with a small set of
# its own) on the Live link's port, then does what scripts/run.sh does. The
# stand-in ends when the program ends.
#
# Usage: scripts/run-with-live-standin.sh [port]
#   port: the port set in the Live link's dialog (default 9879, the link's own)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
port=${1:-9879}
[[ $port =~ ^[0-9]+$ ]] || { echo "usage: $0 [port]" >&2; exit 2; }

# The set-up first: it installs the Python that runs the stand-in.
# shellcheck source=build-env.sh source-path=SCRIPTDIR
source "$here/build-env.sh"

# The stand-in reads control lines from its standard input and ends at its
# end: a FIFO that this script holds open, so the stand-in lasts as long as
# the script, however the script ends.
fifos=$(mktemp -d)
trap 'rm -rf "$fifos"' EXIT
# A signal (the terminal closing too) ends the script through its EXIT
# trap, once the program it waits for has ended, with the program's status.
trap 'exit' INT TERM HUP
mkfifo "$fifos/commands" "$fifos/answers"
python3 "$repo/livelink/tests/live_standin/host.py" --port "$port" --tick live --set default \
  <"$fifos/commands" >"$fifos/answers" &
exec 3>"$fifos/commands" 4<"$fifos/answers"
read -r first <&4 || first="failed: it ended without a word"
if [[ $first != "ready $port" ]]; then
  echo "run: the stand-in of Live did not start on port $port: ${first#failed }" >&2
  exit 1
fi
echo "run: the stand-in of Live listens on port $port"

"$here/run.sh" 3>&- 4<&-
