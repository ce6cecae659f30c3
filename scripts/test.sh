#!/usr/bin/env bash
# Builds and runs every test suite: the full build (plug-in, standalone program
# and every test), then the suites where threads meet under ThreadSanitizer,
# the suites that need no web view under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time each.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"

jobs=$(nproc)

configure_release
cmake --build "$release_build" -j "$jobs"
ctest --test-dir "$release_build" --output-on-failure -j "$jobs" --timeout 300

# What a sanitizer finds ends the test that found it.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The engine and the registry without JUCE, under ThreadSanitizer.
tsan_build=$build_root/tsan
cmake -S "$repo" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIN_GUI=OFF -DVELORIN_BENCHMARKS=OFF -DVELORIN_SANITIZER=thread >/dev/null
cmake --build "$tsan_build" -j "$jobs"
ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" --timeout 300

# The suites with JUCE where threads meet, under ThreadSanitizer: the
# processor's state, the Live link, the editor's logic, the standalone
# program's signal handling, and the bundle in a host.
tsan_juce_build=$build_root/tsan-juce
tsan_juce_suites=(processor_state_tests livelink_tests editor_tests standalone_signal_test
                  bundle_host bundle_host_fresh_process)
cmake -S "$repo" -B "$tsan_juce_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJUCE_DIR="$juce_dir" -DVELORIN_BENCHMARKS=OFF -DVELORIN_SANITIZER=thread >/dev/null
cmake --build "$tsan_juce_build" -j "$jobs" --target processor_state_tests livelink_tests editor_tests Velorin_Standalone \
  velorin_bundle_host
ctest --test-dir "$tsan_juce_build" --output-on-failure -j "$jobs" --timeout 300 \
  -R "^($(IFS='|'; echo "${tsan_juce_suites[*]}"))\$"

# Every suite that needs no web view, under AddressSanitizer (leaks checked)
# and UndefinedBehaviorSanitizer.
asan_build=$build_root/asan
asan_suites=(engine_tests registry_tests beat_table_tests foundation_tests processor_tests processor_state_tests
             livelink_tests editor_tests bundle_host bundle_host_fresh_process window_refresh_tests
             standalone_signal_test)
cmake -S "$repo" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJUCE_DIR="$juce_dir" -DVELORIN_BENCHMARKS=OFF -DVELORIN_SANITIZER=address,undefined >/dev/null
cmake --build "$asan_build" -j "$jobs" --target engine_tests registry_tests beat_table_tests foundation_tests \
  processor_tests processor_state_tests livelink_tests editor_tests velorin_bundle_host window_refresh_tests \
  Velorin_Standalone
ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" --timeout 300 \
  -R "^($(IFS='|'; echo "${asan_suites[*]}"))\$"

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
