#!/usr/bin/env bash
# Checks the sources' layout, builds whatever is missing and runs every test:
#   1. the Release build's tests with ctest (unit, signal core, real-time, command line, VST3 and LV2 hosts), then
#      Ardour 7 headless (VST3 and LV2), Audacity, and the Standalone through JACK and through PipeWire's JACK;
#   2. the outside validators on the Release bundles, when ../shared/tools/bin has them;
#   3. the same tests built with AddressSanitizer + UndefinedBehaviorSanitizer (clang), the framework's assertions on;
#   4. clang with its own standard library (libc++, as on macOS) and ThreadSanitizer: the signal core's, unit,
#      real-time and command-line tests, the golden results among them;
#   5. the signal core cross-built for arm64 and its tests, the golden results among them, run under qemu;
#   6. each fuzzer for a minute (PARVELIN_FUZZ_SECONDS to change it), two at a time.
# Every stage, test and outside run has a time limit a few times what it takes: a hang fails the command in minutes.
# `scripts/test.sh --quick` runs stage 1 only. `scripts/test.sh --juce DIR` builds everything against the JUCE in DIR
# (a CMake tree such as ../shared/juce/8.0.12) in a build folder of its own and runs stages 1 and 2 on it; run it
# whenever a change touches the framework's API. Builds go through ccache when it is installed
# (cmake/BuildSpeed.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
juce=""
build=build

while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --juce)
            [ -d "${2:-}" ] || { echo "--juce needs a JUCE folder" >&2; exit 2; }
            juce="$(cd "$2" && pwd)"
            build="build-juce-$(basename "$juce")"
            shift ;;
        *) echo "usage: scripts/test.sh [--quick] [--juce DIR]" >&2; exit 2 ;;
    esac
    shift
done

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

if [ -n "$juce" ]; then
    stage "Release against $juce: build and test"
    configure "$build" -DPARVELIN_JUCE_DIR="$juce"
else
    stage "Release: build and test"
    configure "$build"
fi
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The tests that need a display (a menu places itself on one, keyboard focus needs a window on one) skip without it;
# here they get a virtual one. A bare X server has none of a window manager's atoms, which the framework asks for
# rather than makes when it opens a window: they are made first, and kept (-noreset) when their maker leaves.
if command -v xvfb-run > /dev/null && command -v xprop > /dev/null; then
    timeout 300 xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" sh -c '
        for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_STATE WM_CHANGE_STATE \
                    _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
            xprop -root -f "$atom" 32a -set "$atom" "$atom"
        done
        exec "$@"' sh "$build"/tests/parvelin_tests --gtest_brief=1 \
        --gtest_filter='Editor.theLoadMenu*:Editor.theCalibrationList*:Editor.theSizeMenu*:Editor.theSizeCheck*:Editor.theReadoutAndEveryPopup*:Editor.theKeyboardWalks*:Editor.theTooltip*'
else
    echo "display tests: skipped (no xvfb-run or xprop)"
fi

# Both plug-ins in Ardour 7, headless, PARVELIN's LV2 in Audacity, and the Standalone live through JACK: against the
# command line's renders.
timeout 600 tests/daw/ardour-test.sh "$build"
timeout 300 tests/daw/audacity-test.sh "$build"
timeout 300 tests/standalone/jack-test.sh "$build"
timeout 300 tests/standalone/pipewire-test.sh "$build"

if [ "$quick" -eq 1 ]; then
    finish
    exit 0
fi

stage "Outside validators: Steinberg's VST3 validator and pluginval on the Release bundles"
scripts/validate.sh "$build"

if [ -n "$juce" ]; then
    finish
    exit 0
fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer: build and test"
CC=clang CXX=clang++ configure build-asan -DPARVELIN_SANITIZE=address,undefined -DPARVELIN_FUZZ=ON \
    -DPARVELIN_BUILD_BENCH=OFF -DPARVELIN_FORMATS=VST3
cmake --build build-asan
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "clang + libc++ + ThreadSanitizer: build and test"
# GoogleTest is built from Debian's sources with the same standard library; the framework's JACK and ALSA are loaded
# at run time, so nothing else built against libstdc++ comes in.
CC=clang CXX=clang++ CXXFLAGS="-stdlib=libc++" LDFLAGS="-stdlib=libc++" \
    configure build-libcxx -DPARVELIN_SANITIZE=thread -DPARVELIN_GTEST_SOURCE=/usr/src/googletest \
    -DPARVELIN_BUILD_BENCH=OFF -DPARVELIN_BUILD_HOST_TEST=OFF -DPARVELIN_FORMATS=VST3
cmake --build build-libcxx --target parvelin_dsp_tests parvelin_tests parvelin_realtime_tests parvelin_cli_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/tsan.supp" \
    ctest --test-dir build-libcxx --output-on-failure -j "$jobs" -R '^(dsp|unit|realtime|cli)$'

stage "arm64: the signal core cross-built and its tests run under qemu"
configure build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DPARVELIN_CORE_ONLY=ON \
    -DPARVELIN_GTEST_SOURCE=/usr/src/googletest
cmake --build build-arm64
ctest --test-dir build-arm64 --output-on-failure

stage "Fuzzing: ${PARVELIN_FUZZ_SECONDS:-60} s per target, ${jobs} at a time"
PARVELIN_FUZZ_JOBS="$jobs" scripts/fuzz.sh "${PARVELIN_FUZZ_SECONDS:-60}"

finish
