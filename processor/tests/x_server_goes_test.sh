#!/usr/bin/env bash
# A host that loads the plug-in and shows no window outlives the X server: the
# bundle host loads it while an X server runs on display :0, ends that server
# and goes on processing (XServerGoes in processor/tests/host). Once with
# DISPLAY unset, where the plug-in must not guess ":0", and once with DISPLAY
# naming the server, which the plug-in must leave alone until a window needs it.
#
# Display :0 is this test's own: the test runs in a mount and network
# namespace of its own with a private /tmp, where the X server's socket and
# lock file live, so another X server on the machine's :0 is neither used
# nor disturbed.
#
# Usage: x_server_goes_test.sh <bundle host>
set -euo pipefail
host=${1:?usage: $0 <bundle host>}

if [[ ${VELORIN_PRIVATE_X:-} != 1 ]]; then
  namespace=(unshare --mount --net)
  "${namespace[@]}" true 2>/dev/null || namespace=(unshare --user --map-root-user --mount --net)
  if ! "${namespace[@]}" true 2>/dev/null; then
    echo "not checked: this machine allows no mount and network namespace"
    exit 77
  fi
  VELORIN_PRIVATE_X=1 exec "${namespace[@]}" bash "$0" "$@"
fi

# The build folder may itself lie under /tmp (a clone there): the folder of
# /tmp that holds the host and its bundle is kept visible through a bind mount.
kept=
if [[ $host == /tmp/?* ]]; then
  top=${host#/tmp/}
  kept=/tmp/${top%%/*}
  mount -t tmpfs tmpfs /mnt
  mkdir /mnt/kept
  mount --bind "$kept" /mnt/kept
fi
mount -t tmpfs tmpfs /tmp
if [[ -n $kept ]]; then
  mkdir -p "$kept"
  mount --bind /mnt/kept "$kept"
fi
log=/tmp/host.log

for display in unset :0; do
  Xvfb :0 -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>/tmp/display 2>/tmp/xvfb.log &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s /tmp/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat /tmp/xvfb.log >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s /tmp/display ]] || { echo "FAIL: Xvfb reported no display within 10 s" >&2; exit 1; }
  rm -f /tmp/display

  environment=(VELORIN_X_SERVER_PID="$xvfb_pid")
  if [[ $display == unset ]]; then
    environment=(-u DISPLAY "${environment[@]}")
  else
    environment+=(DISPLAY="$display")
  fi
  status=0
  env "${environment[@]}" "$host" --gtest_filter='XServerGoes.*' </dev/null >"$log" 2>&1 || status=$?
  kill -TERM "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  if (( status != 0 )) || ! grep -q '^\[  PASSED  \] 1 test' "$log"; then
    echo "FAIL: with DISPLAY $display, the host ended with status $status when the X server went" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  echo "DISPLAY $display: the host outlived the X server"
done
