#!/usr/bin/env bash
# The Standalone on PipeWire's JACK: a private PipeWire with its session manager and a silent eight-channel device
# named "system", the Standalone on 5.1 with a saved correction through `pw-jack`, and the JACK probe playing one
# impulse into it. The recording must hold `parvelin render --impulse` bit for bit after the graph's delay, at the
# graph's first period and again after the period is changed live (PipeWire's quantum, 512 to 256 and on to 1024).
#   tests/standalone/pipewire-test.sh BUILD_DIR
# Skips with a line when PipeWire, its session manager, D-Bus, a virtual display or the probe is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

build="$(cd "${1:-build}" && pwd)"
app="$build/PARVELIN_artefacts/Release/Standalone/PARVELIN"
probe="$build/tests/standalone/parvelin_jack_probe"
parvelin="$build/tools/parvelin/parvelin"
daw="$(pwd)/tests/daw/daw.py"

for tool in pipewire wireplumber pw-jack pw-cli pw-metadata dbus-run-session xvfb-run python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "Standalone PipeWire test: skipped ($tool not installed; scripts/install-deps.sh installs it)"
        exit 0
    fi
done

if [ ! -x "$probe" ] || [ ! -x "$app" ]; then
    echo "Standalone PipeWire test: skipped (the probe or the Standalone was not built)"
    exit 0
fi

# Inside a session bus of its own, as PipeWire's session manager needs one.
if [ -z "${PARVELIN_IN_SESSION:-}" ]; then
    PARVELIN_IN_SESSION=1 exec dbus-run-session -- "$(pwd)/tests/standalone/pipewire-test.sh" "$@" \
        2> >(grep -v "Failed to set fd limit" >&2)
fi

work="$(mktemp -d)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do
        kill -- "-$pid" 2> /dev/null || kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

test="Standalone PipeWire test" jack="pw-jack"
. tests/standalone/live.sh

setsid pipewire > "$work/pipewire.log" 2>&1 &
pids+=($!)
wait_for "PipeWire" pw-cli info 0
setsid wireplumber > "$work/wireplumber.log" 2>&1 &
pids+=($!)
sleep 2

# A device of eight channels that plays nothing and records silence, as a sound card would be; named "system", as
# JACK's own device is, so the Standalone's saved setup finds it.
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=system media.class=Audio/Duplex
    object.linger=true audio.rate=48000 audio.position=[FL FR FC LFE SL SR RL RR] }' > /dev/null
wait_for "the device's ports" sh -c 'pw-jack jack_lsp | grep -q "^system:capture_RR$"'
pw-metadata -n settings 0 clock.force-rate 48000 > /dev/null
pw-metadata -n settings 0 clock.force-quantum 512 > /dev/null

"$parvelin" load --layout 5.1 --state-out "$work/state.xml" examples/living-room-5.1.hcorr > /dev/null
"$parvelin" render --layout 5.1 --impulse 0.5 --state-in "$work/state.xml" --out "$work/reference.wav"
python3 "$daw" settings "$HOME/.config/PARVELIN.settings" 5.1 "$work/state.xml"

setsid pw-jack xvfb-run -a "$app" > "$work/app.log" 2>&1 &
pids+=($!)
wait_for "the Standalone's sixth output" sh -c 'pw-jack jack_lsp | grep -qx "PARVELIN:out_6"'
sleep 1

# PipeWire's silent device records what it plays: the Standalone's own output would come back into its inputs. Its
# inputs are the probe's alone.
pw-jack jack_lsp -c > "$work/links.log"
for n in $(seq 6); do
    pw-jack jack_lsp -c | awk -v port="PARVELIN:in_$n" '$0 == port { on = 1; next } /^[^ \t]/ { on = 0 } on { print $1 }' |
        while read -r source; do pw-jack jack_disconnect "$source" "PARVELIN:in_$n"; done
done

plays_as_render first 6 "the Standalone on PipeWire's JACK, period 512, plays the correction as parvelin render"

# The filters still ring with the first impulse, some 1e-28 and falling: the later recordings are the reference to
# within 1e-20, the same bits wherever the reference is not silence.
for quantum in 256 1024; do
    pw-metadata -n settings 0 clock.force-quantum "$quantum" > /dev/null
    sleep 1
    plays_as_render "period-$quantum" 6 \
        "with the period changed live to $quantum, it plays the correction as parvelin render (within 1e-20)" \
        1,2,3,4,5,6 1e-20
done
