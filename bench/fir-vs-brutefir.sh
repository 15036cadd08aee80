#!/usr/bin/env bash
# The FIR stage end to end against BruteFIR, on the same responses and the same input: noise at 48 kHz, 32-bit float,
# one and eight channels, responses of 65 536 and 262 144 taps (decaying noise, the same on every channel).
#   - `parvelin render --block 64`: the engine with the responses alone, at zero latency, in double precision;
#   - BruteFIR (Debian's brutefir), file in and file out, at partition lengths of 8 192 (a latency of 171 ms at the
#     least in live use, its own: a whole partition of input is gathered before any output), 1 024 and 256 (5.3 ms),
#     in single precision, and at 8 192 in double precision (float_bits 64) as well.
# CPU is perf's task clock over the process and all it starts. Each case runs on SECONDS (default 60) of audio and on 5 seconds;
# the difference, over the difference in audio, is the cost of filtering a channel for a second, free of start-up
# (reading and transforming the responses, BruteFIR's FFT planning). Every case runs twice, alternately with the
# others, and the table gives the lower figure of each.
#   bench/fir-vs-brutefir.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
short=5
tool=build/tools/parvelin/parvelin
[ -x "$tool" ] || cmake --build build --target parvelin

for need in brutefir perf python3; do
    command -v "$need" > /dev/null || { echo "needs $need (Debian packages brutefir, linux-perf, python3)"; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$seconds" "$short" << 'EOF'
import math, random, struct, sys
work, seconds, short = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rate = 48000

def wav(path, channels, frames, data):
    with open(path, "wb") as f:
        fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
        f.write(b"RIFF" + struct.pack("<I", 4 + 24 + 8 + len(data)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)

random.seed(1)
block = struct.pack(f"<{rate * 8}f", *(random.uniform(-0.5, 0.5) for _ in range(rate * 8)))  # a second of 8 channels
for channels in (1, 8):
    for length in (seconds, short):
        second = block[: rate * channels * 4]
        data = second * length
        open(f"{work}/in-{channels}-{length}.raw", "wb").write(data)
        wav(f"{work}/in-{channels}-{length}.wav", channels, rate * length, data)

for taps in (65536, 262144):
    random.seed(taps)
    h = [random.gauss(0, 1) * math.exp(-6.0 * i / taps) * 0.05 for i in range(taps)]
    h[0] = 1.0
    mono = struct.pack(f"<{taps}f", *h)
    open(f"{work}/ir-{taps}.raw", "wb").write(mono)
    for channels in (1, 8):
        wav(f"{work}/ir-{taps}-{channels}.wav", channels, taps,
            b"".join(mono[4 * i : 4 * i + 4] * channels for i in range(taps)))
EOF

# CPU seconds of a command and every process it starts (BruteFIR filters in processes of its own, which
# /usr/bin/time does not see): perf's task clock.
cpu()
{
    perf stat -x, -e task-clock -o "$work/perf" "$@" > "$work/log" 2>&1 \
        || { echo "failed: $*" >&2; tail -n 3 "$work/log" >&2; exit 1; }
    awk -F, '/task-clock/ { print $1 / 1000 }' "$work/perf"
}

parvelin()
{
    local channels=$1 taps=$2 length=$3 layout=mono
    [ "$channels" -eq 8 ] && layout=8
    cpu "$tool" render --layout "$layout" --block 64 --in "$work/in-$channels-$length.wav" --out "$work/out.wav" \
        "$work/ir-$taps-$channels.wav"
}

brutefir()
{
    local channels=$1 taps=$2 length=$3 partition=$4 bits=$5
    local config="$work/bf-$channels-$taps-$partition-$bits.conf" ins="" outs=""
    for ((c = 0; c < channels; c++)); do
        ins+="\"i$c\"," outs+="\"o$c\","
    done
    {
        echo "float_bits: $bits; sampling_rate: 48000; filter_length: $partition,$((taps / partition));"
        echo "overflow_warnings: false; show_progress: false; safety_limit: 60; lock_memory: false;"
        echo "modules_path: \"/usr/lib/brutefir\";"
        echo "coeff \"c\" { filename: \"$work/ir-$taps.raw\"; format: \"FLOAT_LE\"; };"
        echo "input ${ins%,} { device: \"file\" { path: \"$work/in-$channels-$length.raw\"; }; sample: \"FLOAT_LE\"; channels: $channels; };"
        echo "output ${outs%,} { device: \"file\" { path: \"$work/out.raw\"; }; sample: \"FLOAT_LE\"; channels: $channels; };"
        for ((c = 0; c < channels; c++)); do
            echo "filter \"f$c\" { from_inputs: \"i$c\"; to_outputs: \"o$c\"; coeff: \"c\"; };"
        done
    } > "$config"
    rm -f "$work/out.raw"
    HOME="$work" cpu /usr/bin/brutefir "$config"
}

cases=()
for channels in 1 8; do
    for taps in 65536 262144; do
        cases+=("parvelin $channels $taps")
        for partition in 8192 1024 256; do
            cases+=("brutefir $channels $taps $partition 32")
        done
        cases+=("brutefir $channels $taps 8192 64")
    done
done

# A first run of each lets BruteFIR plan its transforms (it keeps the wisdom in $HOME).
for c in "${cases[@]}"; do
    read -r kind channels taps rest <<< "$c"
    # shellcheck disable=SC2086
    $kind "$channels" "$taps" "$short" $rest > /dev/null
done

declare -A best

for round in 1 2; do
    for c in "${cases[@]}"; do
        read -r kind channels taps rest <<< "$c"
        # shellcheck disable=SC2086
        long=$($kind "$channels" "$taps" "$seconds" $rest)
        # shellcheck disable=SC2086
        brief=$($kind "$channels" "$taps" "$short" $rest)
        ms=$(awk -v l="$long" -v s="$brief" -v d=$((seconds - short)) -v c="$channels" \
            'BEGIN { printf "%.2f", (l - s) / d / c * 1000 }')
        if [ -z "${best[$c]:-}" ] || awk -v a="$ms" -v b="${best[$c]}" 'BEGIN { exit !(a < b) }'; then
            best[$c]=$ms
        fi
    done
done

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) CPUs"
echo "ms of CPU per channel-second (lower is better), $seconds s against $short s of audio, best of two"
printf '%-10s %-8s %-10s %s\n' channels taps engine ms
for c in "${cases[@]}"; do
    read -r kind channels taps rest <<< "$c"
    if [ "$kind" = parvelin ]; then
        engine="parvelin (zero latency, 64-bit)"
    else
        read -r partition bits <<< "$rest"
        engine="brutefir (partition $partition, $bits-bit)"
    fi
    printf '%-10s %-8s %-36s %s\n' "$channels" "$taps" "$engine" "${best[$c]}"
done
