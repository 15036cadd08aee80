#!/usr/bin/env bash
# Renders the documents' pictures of the editor with the current build (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."

tool=build/tools/parvelin/parvelin
[ -x "$tool" ] || cmake --build build --target parvelin

"$tool" snapshot --layout stereo --out docs/editor-stereo-empty.png
"$tool" snapshot --layout 5.1 --channel 0 --out docs/editor-5.1-rew.png examples/rew-5.1/*.txt
"$tool" snapshot --layout 5.1 --channel 3 --out docs/editor-5.1-hcorr.png examples/living-room-5.1.hcorr
"$tool" snapshot --layout 5.1 --channel 0 --pointer 63 --out docs/editor-5.1-readout.png examples/rew-5.1/*.txt
"$tool" snapshot --layout stereo --channel 0 --out docs/editor-stereo-fir.png examples/linear-phase-bass-shelf.wav

# The curve's other views, a measurement with its prediction, and every channel at once.
state=$(mktemp)
trap 'rm -f "$state"' EXIT
"$tool" load --layout 5.1 --state-out "$state" examples/living-room-5.1.hcorr > /dev/null
"$tool" snapshot --layout 5.1 --pointer 200 --out docs/editor-measurement.png "examples/rew-5.1/Left filters.txt" \
    "examples/measurements/Left measurement.txt"
"$tool" snapshot --layout 5.1 --channel 2 --view phase --pointer 1000 --out docs/editor-view-phase.png \
    examples/living-room-5.1.hcorr
"$tool" snapshot --layout 5.1 --state-in "$state" --start 2 --channel 2 --view delay --pointer 100 \
    --out docs/editor-view-delay.png examples/linear-phase-bass-shelf.wav
"$tool" snapshot --layout 5.1 --state-in "$state" --start 2 --channel 2 --view impulse \
    --out docs/editor-view-impulse.png examples/linear-phase-bass-shelf.wav
"$tool" snapshot --layout 5.1 --channel 3 --view step --out docs/editor-view-step.png examples/living-room-5.1.hcorr
"$tool" snapshot --layout 5.1 --all --view delay --out docs/editor-all-channels.png examples/living-room-5.1.hcorr
"$tool" snapshot --layout 7.1.4 --channel 6 --out docs/editor-7.1.4.png examples/rew-7.1.4/*.txt

# A measurement and a house curve, and the same after "fit" designed the bands.
# The fitted file's name shows in the picture: a fixed one, so that the picture is the same on every run.
fittedDir=$(mktemp -d)
fitted="$fittedDir/Left fitted.txt"
trap 'rm -rf "$state" "$fittedDir"' EXIT
"$tool" snapshot --layout 5.1 --out docs/editor-fit-before.png "examples/measurements/Left measurement.txt" \
    examples/targets/house-curve.txt
"$tool" fit --layout 5.1 --measurement "examples/measurements/Left measurement.txt" \
    --target examples/targets/house-curve.txt --out "$fitted" > /dev/null
"$tool" snapshot --layout 5.1 --out docs/editor-fit-after.png "$fitted" "examples/measurements/Left measurement.txt" \
    examples/targets/house-curve.txt

# The room's table, as the editor's test pictures it.
cmake --build build --target parvelin_tests
build/tests/parvelin_tests --gtest_filter='Editor.theRoomsTable*' > /dev/null
cp build/test-pictures/editor-room.png docs/editor-room.png

# A menu needs a display to open on, and the focus ring a window with the keyboard: the editor's tests picture its
# open Load menu and its ring under Xvfb (given the window manager's atoms a bare server lacks, as scripts/test.sh does).
if command -v xvfb-run > /dev/null && command -v xprop > /dev/null; then
    cmake --build build --target parvelin_tests
    xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" sh -c '
        for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_STATE WM_CHANGE_STATE \
                    _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
            xprop -root -f "$atom" 32a -set "$atom" "$atom"
        done
        exec build/tests/parvelin_tests \
            --gtest_filter="Editor.theLoadMenuOpensInTheHouseLook:Editor.theKeyboardWalks*"' > /dev/null
    cp build/test-pictures/editor-load-menu.png docs/editor-load-menu.png
    cp build/test-pictures/editor-keyboard-ring.png docs/editor-keyboard-ring.png
else
    echo "xvfb-run or xprop not found: docs/editor-load-menu.png and docs/editor-keyboard-ring.png left as they are"
fi
