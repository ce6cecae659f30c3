#!/usr/bin/env bash
# Builds and runs every test suite: the full build (plug-in, standalone program
# and every test), then a small build of the engine and registry under
# ThreadSanitizer, then the fuzz targets for a bounded time each.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"

jobs=$(nproc)

configure_release
cmake --build "$release_build" -j "$jobs"
ctest --test-dir "$release_build" --output-on-failure -j "$jobs" --timeout 300

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"

# The engine and the registry without JUCE, under ThreadSanitizer.
tsan_build=$build_root/tsan
cmake -S "$repo" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIN_GUI=OFF -DVELORIN_BENCHMARKS=OFF -DVELORIN_SANITIZER=thread >/dev/null
cmake --build "$tsan_build" -j "$jobs"
ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" --timeout 300

# The processor's threaded state tests, which need JUCE, under ThreadSanitizer.
tsan_juce_build=$build_root/tsan-juce
cmake -S "$repo" -B "$tsan_juce_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJUCE_DIR="$juce_dir" -DVELORIN_BENCHMARKS=OFF -DVELORIN_SANITIZER=thread >/dev/null
cmake --build "$tsan_juce_build" -j "$jobs" --target processor_state_tests
ctest --test-dir "$tsan_juce_build" --output-on-failure --timeout 300 -R '^processor_state_tests$'

# The readers of bytes from outside under the fuzzers, each for a bounded
# time, all at once. A failing input is saved under the build folder
# ($build_root/fuzz/fuzz-crashes/<target>/) and fails the run; passing it to
# $build_root/fuzz/fuzz/<target> runs it again.
fuzz_build=$build_root/fuzz
cmake -S "$repo" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DJUCE_DIR="$juce_dir" -DVELORIN_FUZZ=ON >/dev/null
cmake --build "$fuzz_build" -j "$jobs" --target velorin_fuzz_targets
ctest --test-dir "$fuzz_build" --output-on-failure -j 6 -R '^fuzz_'
