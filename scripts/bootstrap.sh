#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine: packages, a Release build, PARVELIN.vst3 in ~/.vst3, and one offline render
# of the example correction through the plug-in's own processing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

bundle="build/PARVELIN_artefacts/Release/VST3/PARVELIN.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/PARVELIN.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/PARVELIN.vst3"

mkdir -p build/out
rew="$(pwd)/build/out/example-rew-5.1-impulse.wav"
hcorr="$(pwd)/build/out/example-hcorr-5.1-impulse.wav"
build/tools/parvelin/parvelin render --layout 5.1 --impulse 0.5 --out "$rew" examples/rew-5.1/*.txt
build/tools/parvelin/parvelin render --layout 5.1 --impulse 0.5 --out "$hcorr" examples/living-room-5.1.hcorr
echo "the impulse response of each channel of the example 5.1 REW correction is in $rew"
echo "and that of the example correction file (delays, trims, an inverted LFE, phase bands) in $hcorr"
