#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine: packages, a Release build, both plug-ins in ~/.vst3 and ~/.lv2, and one offline
# render of the example correction through the plug-in's own processing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

# Both plug-ins, as VST3 in ~/.vst3 and as LV2 in ~/.lv2, where Linux hosts look.
install_bundle() # bundle, destination folder
{
    mkdir -p "$2"
    rm -rf "$2/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "installed $2/$(basename "$1")"
}

for plugin in PARVELIN:PARVELIN "PARVELIN_SURROUND:PARVELIN Surround"; do
    artefacts="build/${plugin%%:*}_artefacts/Release"
    install_bundle "$artefacts/VST3/${plugin#*:}.vst3" "$HOME/.vst3"
    install_bundle "$artefacts/LV2/${plugin#*:}.lv2" "$HOME/.lv2"
done

mkdir -p build/out
rew="$(pwd)/build/out/example-rew-5.1-impulse.wav"
hcorr="$(pwd)/build/out/example-hcorr-5.1-impulse.wav"
build/tools/parvelin/parvelin render --layout 5.1 --impulse 0.5 --out "$rew" examples/rew-5.1/*.txt
build/tools/parvelin/parvelin render --layout 5.1 --impulse 0.5 --out "$hcorr" examples/living-room-5.1.hcorr
echo "the impulse response of each channel of the example 5.1 REW correction is in $rew"
echo "and that of the example correction file (delays, trims, an inverted LFE, phase bands) in $hcorr"
