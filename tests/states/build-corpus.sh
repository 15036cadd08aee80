#!/usr/bin/env bash
# Builds the corpus of saved states from the project's history, once: for each revision given (the last of each
# landed round since the state format began), its own `parvelin` loads the example corrections with every feature it
# has (a correction file; then, where it can, an impulse response, a measurement and a second set of REW files in
# set B), on 5.1 (PARVELIN) and on 7.1 (PARVELIN Surround's eight channels), writes the state and renders its impulse
# response. The states go to tests/states/ with the render's hash in tests/states/corpus.tsv, which
# tests/states/replay.sh checks on every test run.
#   tests/states/build-corpus.sh REV...
# Each revision is built in build-revisions/REV (its command-line tool only; kept for the next run).
set -euo pipefail
cd "$(dirname "$0")/../.."

out=tests/states
table="$out/corpus.tsv"
[ -f "$table" ] || printf 'state\trevision\tsubject\tlayout\thash\tfeatures\n' > "$table"

for rev in "$@"; do
    short=$(git rev-parse --short "$rev")
    subject=$(git log -1 --format=%s "$rev" | cut -c1-80 | tr '\t' ' ')
    tree="build-revisions/$short"
    tool="$tree/build/tools/parvelin/parvelin"

    if [ ! -x "$tool" ]; then
        echo "building $short: $subject"
        rm -rf "$tree"
        mkdir -p "$tree"
        git archive --format=tar "$rev" | tar -x -C "$tree"
        cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARVELIN_BUILD_BENCH=OFF \
            > "$tree/configure.log" 2>&1 || { tail -n 20 "$tree/configure.log"; exit 1; }
        cmake --build "$tree/build" --target parvelin > "$tree/build.log" 2>&1 || { tail -n 20 "$tree/build.log"; exit 1; }
    fi

    for layout in 5.1 7.1; do
        name="$short-${layout/./}.xml"
        work=$(mktemp -d)
        features="correction file"
        "$tool" load --layout "$layout" --state-out "$work/s.xml" examples/living-room-5.1.hcorr > /dev/null

        # Each further step only where this revision's tool takes it; the state before it stands otherwise.
        step() # description, then the load's arguments
        {
            local what="$1"
            shift

            if "$tool" load --layout "$layout" --state-in "$work/s.xml" --state-out "$work/next.xml" "$@" \
                > /dev/null 2>&1 && [ -s "$work/next.xml" ] && ! cmp -s "$work/s.xml" "$work/next.xml"; then
                mv "$work/next.xml" "$work/s.xml"
                features="$features, $what"
            fi
        }

        step "impulse response" --start 2 examples/linear-phase-bass-shelf.wav
        step "measurement" --start 0 "examples/measurements/Left measurement.txt"
        step "set B" --set b examples/rew-5.1/*.txt

        cp "$work/s.xml" "$out/$name"
        hash="-"

        if "$tool" render --layout "$layout" --impulse 0.5 --state-in "$out/$name" --out "$work/r.wav" \
            > /dev/null 2>&1; then
            hash=$(python3 tests/states/corpus.py hash "$work/r.wav")
        fi

        grep -v "^$name	" "$table" > "$work/table" || true
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$short" "$subject" "$layout" "$hash" "$features" >> "$work/table"
        mv "$work/table" "$table"
        echo "$name: $features; render $hash"
        rm -rf "$work"
    done
done
