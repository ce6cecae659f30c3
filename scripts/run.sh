#!/usr/bin/env bash
# Builds Velorin, installs the VST3 plug-in into ~/.vst3 and starts the
# standalone program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"

configure_release
cmake --build "$release_build" -j "$(nproc)" --target Velorin_VST3 Velorin_Standalone

artefacts=$release_build/Velorin_artefacts/Release
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Velorin.vst3"
cp -R "$artefacts/VST3/Velorin.vst3" "$HOME/.vst3/"
echo "run: installed the VST3 plug-in into $HOME/.vst3/Velorin.vst3"

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY is not set), so the standalone program cannot open its window" >&2
  exit 1
fi
exec "$artefacts/Standalone/Velorin"
