#!/usr/bin/env bash
# The Standalone as a whole-system room corrector, live: a private JACK server on its dummy backend (eight capture and
# eight playback channels), the Standalone on a 5.1 layout with a saved correction and JACK as its device, as its
# settings remember them, and a JACK client that plays one impulse into it and records what comes out. The
# recording must hold `parvelin render --impulse` of the same correction bit for bit, after the graph's delay. The
# Standalone has exactly the layout's ports, each channel keeps its own port when another is unpatched, the server can
# die and come back (the Standalone waits, says so and plays on as before; its device, driven alone as the audio
# settings drive it, also through "<< none >>"), and the device setup survives a quit and a first start.
#   tests/standalone/jack-test.sh BUILD_DIR
# Skips with a line when JACK, a virtual display or the probe is missing (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."

build="$(cd "${1:-build}" && pwd)"
app="$build/PARVELIN_artefacts/Release/Standalone/PARVELIN"
probe="$build/tests/standalone/parvelin_jack_probe"
device_test="$build/tests/standalone/parvelin_jack_device_test"
parvelin="$build/tools/parvelin/parvelin"
daw="$(pwd)/tests/daw/daw.py"

for tool in jackd jack_lsp xvfb-run python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "Standalone JACK test: skipped ($tool not installed; scripts/install-deps.sh installs it)"
        exit 0
    fi
done

if [ ! -x "$probe" ]; then
    echo "Standalone JACK test: skipped (the probe was not built: no JACK development files)"
    exit 0
fi

work="$(mktemp -d)"
pids=()
cleanup()
{
    [ -f "$work/jackd.pid" ] && kill "$(cat "$work/jackd.pid")" 2> /dev/null || true

    for pid in "${pids[@]}"; do
        kill -- "-$pid" 2> /dev/null || kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" JACK_DEFAULT_SERVER="parvelin-test-$$"
mkdir -p "$HOME"

# The correction: the example file, with delays, trims, an inverted LFE and phase bands on its six channels.
"$parvelin" load --layout 5.1 --state-out "$work/state.xml" examples/living-room-5.1.hcorr > /dev/null
"$parvelin" render --layout 5.1 --impulse 0.5 --state-in "$work/state.xml" --out "$work/reference.wav"
python3 "$daw" settings "$HOME/.config/PARVELIN.settings" 5.1 "$work/state.xml"

# The server runs from a script of its own, so that the device test can stop and start it as this script does.
cat > "$work/server" << EOF
#!/bin/sh
# server start | stop: the private JACK server, started until it answers, or killed outright and waited for.
if [ "\$1" = stop ]; then
    pid=\$(cat "$work/jackd.pid")
    kill -9 "\$pid"
    while kill -0 "\$pid" 2> /dev/null; do sleep 0.1; done
    sleep 1
    exit 0
fi
setsid jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -C 16 -P 16 >> "$work/jackd.log" 2>&1 &
echo \$! > "$work/jackd.pid"
for _ in \$(seq 50); do jack_lsp > /dev/null 2>&1 && exit 0; sleep 0.2; done
exit 1
EOF
chmod +x "$work/server"
"$work/server" start

test="Standalone JACK test" jack=""
. tests/standalone/live.sh
wait_for "the JACK server" jack_lsp

setsid xvfb-run -a "$app" > "$work/app.log" 2>&1 &
pids+=($!)
wait_for "the Standalone's sixth JACK output" sh -c 'jack_lsp | grep -qx "PARVELIN:out_6"'
jack_lsp -c | grep -A1 '^PARVELIN:in_1$' || true

plays_as_render recorded 6 "the Standalone on 5.1 through JACK plays the correction as parvelin render"

# The server dies and comes back twice (the device test does it, driving a device of its own as the audio settings
# do, through "<< none >>" as well): the Standalone, running all along, registers its ports again, patches them as
# before and plays bit for bit.
if [ -x "$device_test" ]; then
    if ! "$device_test" "$work/server stop" "$work/server start" 2> "$work/device-test.log"; then
        cat "$work/device-test.log" >&2
        exit 1
    fi

    wait_for "the Standalone's ports after the server came back" sh -c 'jack_lsp | grep -qx "PARVELIN:out_6"'
    sleep 1

    if ! jack_lsp -c | grep -A1 '^system:capture_1$' | grep -q 'PARVELIN:in_1'; then
        echo "the Standalone did not patch its ports again after the server came back:" >&2
        jack_lsp -c >&2
        exit 1
    fi

    plays_as_render after-restart 6 \
        "after the server died and came back twice, the Standalone plays the correction as parvelin render"
else
    echo "the JACK server's restart: skipped (the device test was not built)"
fi

# Ports past the layout would pass their input on uncorrected.
ports="$(jack_lsp | grep '^PARVELIN:' | sort | tr '\n' ' ')"
wanted="$(for n in 1 2 3 4 5 6; do printf 'PARVELIN:in_%s\nPARVELIN:out_%s\n' $n $n; done | sort | tr '\n' ' ')"

if [ "$ports" != "$wanted" ]; then
    echo "the Standalone on 5.1 registers $ports rather than $wanted" >&2
    exit 1
fi

# Channel 3 patched to nothing at all: the other channels stay on their own ports with their own corrections. (The
# first impulse still rings in the filters, far below the tolerance; another channel's correction is far above it.)
jack_disconnect system:capture_3 PARVELIN:in_3
jack_disconnect PARVELIN:out_3 system:playback_3
plays_as_render unpatched 1,2,4,5,6 \
    "with channel 3 unpatched, the other five play their own corrections on their own ports" 1,2,4,5,6 1e-6

# Quitting (Ctrl+C ends the app through its normal shutdown) keeps the device setup it opened with, for the next start.
settings="$HOME/.config/PARVELIN.settings"
quit_app()
{
    pkill -INT -xf "$app" || true
    wait_for "the Standalone's end" sh -c "! pgrep -xf '$app'"
}

quit_app

if ! grep -q 'deviceType="JACK"' "$settings" || ! grep -q 'audioOutputDeviceName="system"' "$settings"; then
    echo "the Standalone forgot its JACK setup on quitting:" >&2
    grep -A3 audioSetup "$settings" >&2
    exit 1
fi

echo "the Standalone keeps its JACK setup when it quits"

# PARVELIN Immersive's Standalone on 7.1.4: exactly twelve ports each way, and an impulse through them bit for bit.
immersive_app="$build/PARVELIN_IMMERSIVE_artefacts/Release/Standalone/PARVELIN Immersive"

if [ -x "$immersive_app" ]; then
    "$parvelin" load --layout 7.1.4 --state-out "$work/immersive.xml" examples/rew-5.1/*.txt > /dev/null
    "$parvelin" render --layout 7.1.4 --impulse 0.5 --state-in "$work/immersive.xml" \
        --out "$work/immersive-reference.wav"
    python3 "$daw" settings "$HOME/.config/PARVELIN Immersive.settings" 7.1.4 "$work/immersive.xml"
    setsid xvfb-run -a "$immersive_app" > "$work/immersive-app.log" 2>&1 &
    pids+=($!)
    wait_for "PARVELIN Immersive's twelfth JACK output" sh -c 'jack_lsp | grep -qx "PARVELIN Immersive:out_12"'

    if [ "$(jack_lsp | grep -c '^PARVELIN Immersive:')" -ne 24 ]; then
        echo "PARVELIN Immersive on 7.1.4 registers $(jack_lsp | grep '^PARVELIN Immersive:' | tr '\n' ' ')" >&2
        exit 1
    fi

    "$probe" "PARVELIN Immersive" 12 24000 "$work/immersive.wav"

    if ! python3 "$daw" compare-shifted "$work/immersive-reference.wav" "$work/immersive.wav"; then
        echo "not so: PARVELIN Immersive's Standalone on 7.1.4 plays the correction as parvelin render" >&2
        exit 1
    fi

    echo "PARVELIN Immersive's Standalone on 7.1.4 has twelve ports each way and plays the correction as parvelin render"
    pkill -INT -xf "$immersive_app" || true
    wait_for "PARVELIN Immersive's end" sh -c "! pgrep -xf '$immersive_app'"
else
    echo "PARVELIN Immersive's Standalone: skipped (not built)"
fi

# A first start, with nothing saved, opens the default device and does not save a setup without one. (Where the
# default device is not JACK, as on a machine with a sound card, there is nothing to see here.)
rm "$settings"
setsid xvfb-run -a "$app" > "$work/first.log" 2>&1 &
pids+=($!)

for _ in $(seq 50); do
    jack_lsp | grep -qx "PARVELIN:out_2" && break
    sleep 0.2
done

if ! jack_lsp | grep -qx "PARVELIN:out_2"; then
    echo "first start: skipped (the default device here is not JACK)"
    exit 0
fi

if [ "$(jack_lsp | grep -c '^PARVELIN:')" -ne 4 ]; then
    echo "a first start, stereo, registers $(jack_lsp | grep '^PARVELIN:' | tr '\n' ' ')" >&2
    exit 1
fi

quit_app

if grep -q 'audioOutputDeviceName=""' "$settings"; then
    echo "a first start saved a setup with no device, which opens nothing the next time" >&2
    exit 1
fi

echo "a first start opens JACK, two ports each way for the stereo default, and saves no empty setup"
