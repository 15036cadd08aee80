#!/usr/bin/env bash
# Checks the sources' layout, builds whatever is missing and runs every test:
#   1. the Release build's tests with ctest (unit, signal core, real-time, command line, VST3 and LV2 hosts), then
#      Ardour 7 headless and the Standalone through JACK;
#   2. the outside validators on the Release bundles, when ../shared/tools/bin has them;
#   3. the same tests built with AddressSanitizer + UndefinedBehaviorSanitizer (clang), the framework's assertions on;
#   4. the concurrency tests built with ThreadSanitizer (clang);
#   5. each fuzzer for a minute (PARVELIN_FUZZ_SECONDS to change it), two at a time.
# Every stage, test and outside run has a time limit a few times what it takes: a hang fails the command in minutes.
# `scripts/test.sh --quick` runs stage 1 only. Builds go through ccache when it is installed (cmake/BuildSpeed.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = "--quick" ] && quick=1

jobs=$(nproc 2> /dev/null || echo 2)
started=$(date +%s)
stageStarted=$started
stageName=""

# Each stage says how long the one before it took, and the whole run how long it took at the end.
stage()
{
    local now
    now=$(date +%s)
    [ -n "$stageName" ] && printf '=== %s: %d s\n' "$stageName" $((now - stageStarted))
    stageName="$*"
    stageStarted=$now
    printf '\n=== %s\n' "$*"
}

finish()
{
    stage "done"
    printf '=== the whole test command: %d s\n' $(($(date +%s) - started))
}

configure() # dir, then extra cmake arguments
{
    local dir="$1"
    shift
    [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

stage "Layout: the sources as .clang-format says"
scripts/check-format.sh

stage "Release: build and test"
configure build
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

# The tests that need a display (a menu places itself on one) skip without it; here they get a virtual one.
if command -v xvfb-run > /dev/null; then
    timeout 300 xvfb-run -a build/tests/parvelin_tests --gtest_filter='Editor.theLoadMenu*:Editor.theCalibrationList*:Editor.theSizeMenu*' \
        --gtest_brief=1
else
    echo "display tests: skipped (no xvfb-run)"
fi

# Both plug-ins in Ardour 7, headless, and the Standalone live through JACK: against the command line's renders.
timeout 600 tests/daw/ardour-test.sh build
timeout 300 tests/standalone/jack-test.sh build

if [ "$quick" -eq 1 ]; then
    finish
    exit 0
fi

stage "Outside validators: Steinberg's VST3 validator and pluginval on the Release bundles"
scripts/validate.sh build

stage "AddressSanitizer + UndefinedBehaviorSanitizer: build and test"
CC=clang CXX=clang++ configure build-asan -DPARVELIN_SANITIZE=address,undefined -DPARVELIN_FUZZ=ON \
    -DPARVELIN_BUILD_BENCH=OFF -DPARVELIN_FORMATS=VST3
cmake --build build-asan
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "ThreadSanitizer: the concurrency tests"
CC=clang CXX=clang++ configure build-tsan -DPARVELIN_SANITIZE=thread -DPARVELIN_BUILD_BENCH=OFF \
    -DPARVELIN_BUILD_HOST_TEST=OFF -DPARVELIN_FORMATS=VST3
cmake --build build-tsan --target parvelin_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/tsan.supp" \
    timeout 900 build-tsan/tests/parvelin_tests \
    --gtest_filter='Concurrency*:PublishRace*:SourceWatcher*:CorrectionImport*:UsersFiles*'

stage "Fuzzing: ${PARVELIN_FUZZ_SECONDS:-60} s per target, ${jobs} at a time"
PARVELIN_FUZZ_JOBS="$jobs" scripts/fuzz.sh "${PARVELIN_FUZZ_SECONDS:-60}"

finish
