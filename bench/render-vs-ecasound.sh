#!/usr/bin/env bash
# End to end against ecasound with LSP's 32-band parametric equaliser (LADSPA), on the same file: SECONDS (default
# 600) of 8-channel noise at 48 kHz, 32-bit float.
#   - `parvelin render`: 48 sections a channel (32 peaking bands, 16 all-pass), in double precision;
#   - ecasound: one LSP para_equalizer_x32_mono a channel (ecasound runs a mono plug-in once per channel), 32 bell
#     bands in its IIR mode, in single precision.
# Each runs three times, alternately, and so does each without its filters (reading and writing alone); the table
# gives the median user and system CPU, wall clock and peak memory from /usr/bin/time. Needs Debian's ecasound and lsp-plugins-ladspa, and about twice the input's size on disk.
#   bench/render-vs-ecasound.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
tool=build/tools/parvelin/parvelin
[ -x "$tool" ] || cmake --build build --target parvelin

for need in ecasound /usr/bin/time python3; do
    command -v "$need" > /dev/null || { echo "needs $need (Debian packages ecasound, time, python3)"; exit 2; }
done

lsp=$(ls /usr/lib/ladspa/lsp-plugins-ladspa*.so 2> /dev/null | head -n 1)
[ -n "$lsp" ] || { echo "needs LSP's LADSPA plug-ins (Debian package lsp-plugins-ladspa)"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The input, the correction file and ecasound's parameter list, all with the same band frequencies, gains and Qs.
python3 - "$work" "$seconds" << 'EOF'
import json, random, struct, sys
work, seconds = sys.argv[1], int(sys.argv[2])
rate, channels = 48000, 8

block = 10 * rate  # ten seconds of noise, repeated
random.seed(1)
noise = struct.pack(f"<{block * channels}f", *(random.uniform(-0.5, 0.5) for _ in range(block * channels)))
frames = seconds * rate
data_bytes = frames * channels * 4
with open(f"{work}/in.wav", "wb") as f:
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    f.write(b"RIFF" + struct.pack("<I", 4 + 24 + 8 + data_bytes) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt)
    f.write(b"data" + struct.pack("<I", data_bytes))
    written = 0
    while written < frames:
        n = min(block, frames - written)
        f.write(noise[: n * channels * 4])
        written += n

def band(b, ch):
    return 30.0 * 1.17 ** b + ch, -6.0 + (b % 9), 1.0 + (b % 5)

correction = {"format": "helmora.correction", "version": 1, "name": "benchmark", "warnings": [], "channels": []}
for ch in range(channels):
    eq = [{"type": "peaking", "freqHz": band(b, ch)[0], "gainDb": band(b, ch)[1], "q": band(b, ch)[2]} for b in range(32)]
    phase = [{"type": "allpass", "freqHz": 40.0 * 1.3 ** b + ch, "q": 0.7} for b in range(16)]
    correction["channels"].append({"index": ch, "name": f"Discrete {ch + 1}", "delayMs": 0, "gainDb": 0,
                                   "polarity": 1, "eq": eq, "phase": phase, "warnings": []})
json.dump(correction, open(f"{work}/bench.hcorr", "w"))

# LSP para_equalizer_x32_mono, its control inputs in order: bypass, input gain, output gain, equaliser mode (IIR),
# FFT analysis, reactivity, shift gain, zoom, filter select, frequency shift; then per band: type (bell), mode
# (RLC, bilinear), slope (x1), solo, mute, frequency, gain (linear), Q, hue. Channel 0's bands stand for all.
params = [0, 1, 1, 0, 0, 0.2, 1, 1, 0, 0]
for b in range(32):
    hz, db, q = band(b, 0)
    params += [1, 0, 0, 0, 0, round(hz, 3), round(10 ** (db / 20), 6), q, 0]
open(f"{work}/eca-params", "w").write(",".join(str(p) for p in params))
EOF

echo "input: $(du -h "$work/in.wav" | cut -f1) ($seconds s, 8 channels, 32-bit float, 48 kHz)"

measure() # label, then the command; appends "user system wall peakKB" to $work/label
{
    local label="$1"
    shift
    /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" > /dev/null 2>&1
    cat "$work/time" >> "$work/$label"
}

for _ in 1 2 3; do
    measure parvelin "$tool" render --layout 8 --in "$work/in.wav" --out "$work/out-parvelin.wav" "$work/bench.hcorr"
    measure ecasound ecasound -q -f:f32_le,8,48000 -i "$work/in.wav" -o "$work/out-ecasound.wav" \
        "-eli:5002075,$(cat "$work/eca-params")"
    # Reading and writing alone: no correction, no plug-in.
    measure parvelin-io "$tool" render --layout 8 --in "$work/in.wav" --out "$work/out-parvelin.wav"
    measure ecasound-io ecasound -q -f:f32_le,8,48000 -i "$work/in.wav" -o "$work/out-ecasound.wav"
    rm -f "$work"/out-*.wav
done

printf '\n%-44s %8s %8s %8s %10s\n' "median of 3" "user s" "sys s" "wall s" "peak MB"
for label in parvelin ecasound parvelin-io ecasound-io; do
    case "$label" in
        parvelin) what="parvelin render, 48 sections, double" ;;
        ecasound) what="ecasound + LSP x32 (IIR), 32 bands, float" ;;
        parvelin-io) what="parvelin render, no correction" ;;
        ecasound-io) what="ecasound, no plug-in" ;;
    esac
    sort -n -k1 "$work/$label" | sed -n 2p | awk -v w="$what" '{ printf "%-44s %8.2f %8.2f %8.2f %10.1f\n", w, $1, $2, $3, $4 / 1024 }'
done
