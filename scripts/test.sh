#!/usr/bin/env bash
# Builds and runs every test suite: the full build (plug-in, standalone program
# and every test), then a small build of the engine and registry under
# ThreadSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"

jobs=$(nproc)

configure_release
cmake --build "$release_build" -j "$jobs"
ctest --test-dir "$release_build" --output-on-failure -j "$jobs" --timeout 300

tsan_build=$build_root/tsan
cmake -S "$repo" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIN_GUI=OFF -DVELORIN_BENCHMARKS=OFF -DVELORIN_SANITIZER=thread >/dev/null
cmake --build "$tsan_build" -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" --timeout 300
