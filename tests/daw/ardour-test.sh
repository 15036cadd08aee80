#!/usr/bin/env bash
# Both plug-ins in a real DAW: Ardour 7, headless, with its dummy backend. A stereo track plays PARVELIN and a
# 6-channel (5.1) track plays PARVELIN Surround, each with a state written by `parvelin load` (the stereo one with
# impulse responses, the 5.1 one with two correction sets and B playing). Their bounces must
# equal `parvelin render` of the same input and state bit for bit, and again after the session is saved and reopened.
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
parvelin="$build/tools/parvelin/parvelin"
for f in "$vst3" "$surround" "$parvelin"; do
    [ -e "$f" ] || { echo "Ardour test: $f is not built" >&2; exit 1; }
done

# Ardour's settings, plug-in cache and session live in a home of their own.
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$surround" "$HOME/.vst3/"

samples=48000
lua() { ardour7-lua "$here/session.lua" "$@" > "$work/lua.log" 2>&1 || { cat "$work/lua.log"; exit 1; }; }

echo "scanning the bundles with Ardour's scanner"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/PARVELIN.vst3" \
    "$HOME/.vst3/PARVELIN Surround.vst3"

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

python3 "$here/daw.py" input "$work/in-stereo.wav" 2 "$samples"
python3 "$here/daw.py" input "$work/in-surround.wav" 6 "$samples"
"$parvelin" render --layout stereo --state-in "$work/stereo.xml" --in "$work/in-stereo.wav" --out "$work/ref-stereo.wav"
"$parvelin" render --layout 5.1 --state-in "$work/surround.xml" --in "$work/in-surround.wav" \
    --out "$work/ref-surround.wav"

echo "creating a session: a stereo track with PARVELIN, a 5.1 track with PARVELIN Surround"
session="$work/session"
lua create "$session" "$samples"
grep '^track' "$work/lua.log"
python3 "$here/daw.py" patch "$session" stereo "$work/stereo.xml" "$work/in-stereo.wav"
python3 "$here/daw.py" patch "$session" surround "$work/surround.xml" "$work/in-surround.wav"

status=0
check() # tag: bounces every track and compares each with its offline render
{
    lua bounce "$session" "$1" "$samples"
    for track in stereo surround; do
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
exit $status
