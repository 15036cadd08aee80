#!/usr/bin/env bash
# The plug-ins in a real DAW: Ardour 7, headless, with its dummy backend. A stereo track plays PARVELIN, a 6-channel
# (5.1) track PARVELIN Surround, a 12-channel (7.1.4) track PARVELIN Immersive and a 16-channel (9.1.6) track
# PARVELIN Immersive 16, each with a state written by `parvelin load` (the stereo one with impulse responses, the 5.1
# one with two correction sets and B playing, the immersive ones with a correction on every channel). Their bounces must
# equal `parvelin render` of the same input and state bit for bit, and again after the session is saved and reopened.
# Then the same four tracks with the LV2 builds, each given its state by an LV2 preset.
#   tests/daw/ardour-test.sh BUILD_DIR
# Skips with a line when Ardour is not installed (scripts/install-deps.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/../.."

build="$(cd "${1:-build}" && pwd)"
here="$(pwd)/tests/daw"

if ! command -v ardour7-lua > /dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    echo "Ardour test: skipped (ardour7-lua not installed; scripts/install-deps.sh installs it)"
    exit 0
fi

vst3="$build/PARVELIN_artefacts/Release/VST3/PARVELIN.vst3"
surround="$build/PARVELIN_SURROUND_artefacts/Release/VST3/PARVELIN Surround.vst3"
immersive="$build/PARVELIN_IMMERSIVE_artefacts/Release/VST3/PARVELIN Immersive.vst3"
immersive16="$build/PARVELIN_IMMERSIVE_16_artefacts/Release/VST3/PARVELIN Immersive 16.vst3"
parvelin="$build/tools/parvelin/parvelin"
for f in "$vst3" "$surround" "$immersive" "$immersive16" "$parvelin"; do
    [ -e "$f" ] || { echo "Ardour test: $f is not built" >&2; exit 1; }
done

# Ardour's settings, plug-in cache and session live in a home of their own.
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$surround" "$immersive" "$immersive16" "$HOME/.vst3/"

samples=48000
lua() { ardour7-lua "$here/session.lua" "$@" > "$work/lua.log" 2>&1 || { cat "$work/lua.log"; exit 1; }; }

echo "scanning the bundles with Ardour's scanner"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/PARVELIN.vst3" \
    "$HOME/.vst3/PARVELIN Surround.vst3" "$HOME/.vst3/PARVELIN Immersive.vst3" \
    "$HOME/.vst3/PARVELIN Immersive 16.vst3"

# The corrections: the example REW set's front pair for the stereo track, with a stereo impulse response recorded at
# 44.1 kHz behind them (so the plug-in resamples it), and the whole 5.1 set for the other.
rew="examples/rew-5.1"
python3 "$here/daw.py" impulse "$work/room.wav" 2 44100 6000
"$parvelin" load --layout stereo --state-out "$work/stereo.xml" "$rew/Left filters.txt" "$rew/Right filters.txt" \
    "$work/room.wav" > /dev/null
grep -q '<IMPULSE index="1"' "$work/stereo.xml" || { echo "Ardour test: the stereo state has no impulse responses" >&2; exit 1; }
# The surround track's project holds two correction sets and plays B: the REW set over the correction file in A.
"$parvelin" load --layout 5.1 --state-out "$work/surround.xml" examples/living-room-5.1.hcorr > /dev/null
"$parvelin" load --layout 5.1 --state-in "$work/surround.xml" --set b --state-out "$work/surround.xml" "$rew"/*.txt \
    > /dev/null
grep -q 'playing="b"' "$work/surround.xml" || { echo "Ardour test: the surround state does not play set B" >&2; exit 1; }

# The immersive tracks' corrections: the example set on the bed, and its files again, named as the heights, the rears
# and the wides are (so that each channel's correction differs from its neighbours').
named() # example file, speaker name: a copy of the example that names that speaker
{
    sed "s/^Notes:.*/Notes:Listening room, seat 1 - $2/" "$rew/$1 filters.txt" > "$work/immersive/$2 filters.txt"
}
mkdir -p "$work/immersive"
cp "$rew"/*.txt "$work/immersive/"
named "Left Surround" "Rear Left"
named "Right Surround" "Rear Right"
named "Left" "Top Front Left"
named "Right" "Top Front Right"
named "Left Surround" "Top Rear Left"
named "Right Surround" "Top Rear Right"
named "Centre" "Wide Left"
named "Sub" "Wide Right"
named "Right" "Top Side Left"
named "Left" "Top Side Right"
twelve=("$work"/immersive/{Left,Right,Centre,Sub,"Left Surround","Right Surround","Rear Left","Rear Right"}" filters.txt"
        "$work"/immersive/"Top "{"Front Left","Front Right","Rear Left","Rear Right"}" filters.txt")
"$parvelin" load --layout 7.1.4 --state-out "$work/immersive.xml" "${twelve[@]}" > "$work/immersive.json"
"$parvelin" load --layout 9.1.6 --state-out "$work/immersive16.xml" "$work"/immersive/*.txt > "$work/immersive16.json"
grep -q '"loaded": 12' "$work/immersive.json" || { cat "$work/immersive.json"; exit 1; }
grep -q '"loaded": 16' "$work/immersive16.json" || { cat "$work/immersive16.json"; exit 1; }

python3 "$here/daw.py" input "$work/in-stereo.wav" 2 "$samples"
python3 "$here/daw.py" input "$work/in-immersive.wav" 12 "$samples"
python3 "$here/daw.py" input "$work/in-immersive16.wav" 16 "$samples"
"$parvelin" render --layout 7.1.4 --state-in "$work/immersive.xml" --in "$work/in-immersive.wav" \
    --out "$work/ref-immersive.wav"
"$parvelin" render --layout 9.1.6 --state-in "$work/immersive16.xml" --in "$work/in-immersive16.wav" \
    --out "$work/ref-immersive16.wav"
python3 "$here/daw.py" input "$work/in-surround.wav" 6 "$samples"
"$parvelin" render --layout stereo --state-in "$work/stereo.xml" --in "$work/in-stereo.wav" --out "$work/ref-stereo.wav"
"$parvelin" render --layout 5.1 --state-in "$work/surround.xml" --in "$work/in-surround.wav" \
    --out "$work/ref-surround.wav"

echo "creating a session: a stereo track with PARVELIN, a 5.1 track with PARVELIN Surround, a 7.1.4" \
    "track with PARVELIN Immersive, a 9.1.6 track with PARVELIN Immersive 16"
session="$work/session"
lua create "$session" "$samples"
grep '^track' "$work/lua.log"
python3 "$here/daw.py" patch "$session" stereo "$work/stereo.xml" "$work/in-stereo.wav"
python3 "$here/daw.py" patch "$session" surround "$work/surround.xml" "$work/in-surround.wav"
python3 "$here/daw.py" patch "$session" immersive "$work/immersive.xml" "$work/in-immersive.wav"
python3 "$here/daw.py" patch "$session" immersive16 "$work/immersive16.xml" "$work/in-immersive16.wav"

status=0
check() # tag: bounces every track and compares each with its offline render
{
    lua bounce "$session" "$1" "$samples"
    for track in stereo surround immersive immersive16; do
        mapfile -t files < <(awk -v t="$track" '$1 == "bounced" && $2 == t { print $4 }' "$work/lua.log")
        if python3 "$here/daw.py" compare "$work/ref-$track.wav" "${files[@]}"; then
            echo "$1: $track track (${#files[@]} channels) bounced bit for bit as parvelin render"
        else
            echo "$1: $track track differs from parvelin render" >&2
            status=1
        fi
    done
}

check bounce
check reopened

# The same with the LV2 builds, each track's state given by an LV2 preset (Ardour saves it with the session its own way).
mkdir -p "$work/lv2"
for bundle in "$build"/PARVELIN*_artefacts/Release/LV2/*.lv2; do ln -s "$bundle" "$work/lv2/"; done
python3 "$here/daw.py" lv2-preset "$work/lv2/presets-stereo.lv2" https://helmora-audio.com/plugins/parvelin stereo     "$work/stereo.xml"
python3 "$here/daw.py" lv2-preset "$work/lv2/presets-surround.lv2" https://helmora-audio.com/plugins/parvelin-surround     surround "$work/surround.xml"
python3 "$here/daw.py" lv2-preset "$work/lv2/presets-immersive.lv2"     https://helmora-audio.com/plugins/parvelin-immersive immersive "$work/immersive.xml"
python3 "$here/daw.py" lv2-preset "$work/lv2/presets-immersive16.lv2"     https://helmora-audio.com/plugins/parvelin-immersive-16 immersive16 "$work/immersive16.xml"
export LV2_PATH="$work/lv2" PARVELIN_FORMAT=LV2

echo "creating a session of the same tracks with the LV2 builds"
session="$work/session-lv2"
lua create "$session" "$samples"
grep '^track' "$work/lua.log"
for track in stereo surround immersive immersive16; do
    python3 "$here/daw.py" patch "$session" "$track" - "$work/in-$track.wav"
done

check lv2-bounce
check lv2-reopened
exit $status
