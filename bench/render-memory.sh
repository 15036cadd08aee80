#!/usr/bin/env bash
# Peak memory and time of `parvelin render` on a long 8-channel input: bench/render-memory.sh [RATE, default 112000]
# (600 s of 8 channels at 112 kHz is a 2.1 GB float WAV; 48000 makes 0.9 GB). The input is itself rendered by the
# tool (an impulse, then silence), so nothing is downloaded; it needs about twice the input's size on disk.
set -euo pipefail
cd "$(dirname "$0")/.."

rate="${1:-112000}"
tool=build/tools/parvelin/parvelin
[ -x "$tool" ] || cmake --build build --target parvelin
command -v /usr/bin/time > /dev/null || { echo "needs /usr/bin/time (Debian package 'time')"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" render --layout 8 --impulse 600 --rate "$rate" --out "$work/in.wav" > /dev/null 2>&1
echo "input: $(du -h "$work/in.wav" | cut -f1) (600 s, 8 channels, 32-bit float, $rate Hz)"

/usr/bin/time -v "$tool" render --layout 8 --in "$work/in.wav" --out "$work/out.wav" examples/living-room-5.1.hcorr \
    2>&1 > /dev/null | grep -E "Maximum resident set size|Elapsed|User time|System time" | sed 's/^[[:space:]]*/  /'
