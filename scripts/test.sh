#!/usr/bin/env bash
# Checks the sources' layout, builds whatever is missing and runs every test:
#   1. the Release build's tests with ctest (unit, real-time, command line, VST3 and LV2 hosts), then Ardour 7
#      headless and the Standalone through JACK;
#   2. the same tests built with AddressSanitizer + UndefinedBehaviorSanitizer (clang);
#   3. the concurrency tests built with ThreadSanitizer (clang);
#   4. each fuzzer for a minute (PARVELIN_FUZZ_SECONDS to change it).
# After stage 1 the outside validators run on the Release bundles, when ../shared/tools/bin has them.
# `scripts/test.sh --quick` runs stage 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = "--quick" ] && quick=1

stage() { printf '\n=== %s\n' "$*"; }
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
ctest --test-dir build --output-on-failure

# The tests that need a display (a menu places itself on one) skip without it; here they get a virtual one.
if command -v xvfb-run > /dev/null; then
    xvfb-run -a build/tests/parvelin_tests --gtest_filter='Editor.theLoadMenu*:Editor.theCalibrationList*' --gtest_brief=1
else
    echo "display tests: skipped (no xvfb-run)"
fi

# Both plug-ins in Ardour 7, headless, and the Standalone live through JACK: against the command line's renders.
tests/daw/ardour-test.sh build
tests/standalone/jack-test.sh build

[ "$quick" -eq 1 ] && exit 0

stage "Outside validators: Steinberg's VST3 validator and pluginval on the Release bundles"
scripts/validate.sh build

stage "AddressSanitizer + UndefinedBehaviorSanitizer: build and test"
CC=clang CXX=clang++ configure build-asan -DPARVELIN_SANITIZE=address,undefined -DPARVELIN_FUZZ=ON \
    -DPARVELIN_BUILD_BENCH=OFF -DPARVELIN_FORMATS=VST3
cmake --build build-asan
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure

stage "ThreadSanitizer: the concurrency tests"
CC=clang CXX=clang++ configure build-tsan -DPARVELIN_SANITIZE=thread -DPARVELIN_BUILD_BENCH=OFF \
    -DPARVELIN_BUILD_HOST_TEST=OFF -DPARVELIN_FORMATS=VST3
cmake --build build-tsan --target parvelin_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/tsan.supp" \
    build-tsan/tests/parvelin_tests --gtest_filter='Concurrency*:PublishRace*:SourceWatcher*:CorrectionImport*'

stage "Fuzzing: ${PARVELIN_FUZZ_SECONDS:-60} s per target"
scripts/fuzz.sh "${PARVELIN_FUZZ_SECONDS:-60}"
