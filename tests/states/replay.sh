#!/usr/bin/env bash
# Plays every saved state of the corpus (tests/states/corpus.tsv: states written by earlier revisions of PARVELIN, see
# build-corpus.sh) with this build's `parvelin`: each must render the impulse response its own revision rendered, bit
# for bit, and keep every field when it is restored and saved again. A deliberate change of sound is listed in
# tests/states/fixes.tsv with the hash it plays now and the fix that changed it.
#   tests/states/replay.sh PARVELIN_TOOL
set -euo pipefail
cd "$(dirname "$0")"

tool="${1:?usage: replay.sh PARVELIN_TOOL}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 played=0

while IFS=$'\t' read -r name revision subject layout hash features; do
    [ "$name" = state ] && continue
    played=$((played + 1))
    from="the state saved by $revision (\"$subject\"; $layout: $features)"

    if [ "$hash" != "-" ]; then
        "$tool" render --layout "$layout" --impulse 0.5 --state-in "$name" --out "$work/r.wav" > /dev/null
        now=$(python3 corpus.py hash "$work/r.wav")

        if [ "$now" != "$hash" ]; then
            fix=$(awk -F'\t' -v n="$name" -v h="$now" '$1 == n && $2 == h { print $3 }' fixes.tsv 2> /dev/null || true)

            if [ -n "$fix" ]; then
                echo "$name: plays as $fix made it"
            else
                echo "FAIL: $from plays differently: its revision rendered $hash, this build $now" >&2
                failures=$((failures + 1))
            fi
        fi
    fi

    "$tool" load --layout "$layout" --state-in "$name" --state-out "$work/again.xml" > /dev/null
    lost=$(python3 corpus.py fields "$name" "$work/again.xml")

    if [ -n "$lost" ]; then
        echo "FAIL: $from loses fields when restored and saved again:" >&2
        printf '  %s\n' "$lost" >&2
        failures=$((failures + 1))
    fi
done < corpus.tsv

[ "$played" -gt 0 ] || { echo "no state in the corpus" >&2; exit 1; }
echo "$played saved states from earlier revisions replayed, $failures failed"
[ "$failures" -eq 0 ]
