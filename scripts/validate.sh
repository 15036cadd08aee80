#!/usr/bin/env bash
# Runs the two outside plug-in validators on every built VST3 bundle: Steinberg's VST3 validator and pluginval at
# strictness 10 in its default order; then pluginval in a fixed list of shuffled orders on PARVELIN (the Surround is
# the same code with another default layout). They are not part of the project and live in ../shared/tools/bin; where
# that folder is missing (a fresh clone), this stage says so and passes. Each run has a time limit of a few times what
# it takes, so that a hang fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools="../shared/tools/bin"
build="${1:-build}"

if [ ! -x "$tools/vst3-validator" ] || [ ! -x "$tools/pluginval" ]; then
    echo "outside validators: skipped ($tools is not here)"
    exit 0
fi

shopt -s nullglob
bundles=("$build"/*_artefacts/Release/VST3/*.vst3)

if [ ${#bundles[@]} -eq 0 ]; then
    echo "outside validators: no VST3 bundle in $build"
    exit 1
fi

# pluginval 1.0.3 shuffles its tests with --randomise; --random-seed repeats an order (it has no --seed: that
# spelling is ignored and every run picks a new order). In the orders of the seeds in `knownBad`, "Plugin state
# restoration" compares with parameter values that "Fuzz parameters" and "Editor Automation" set on the host side
# only, never delivered to the plug-in because no audio runs after them; a plug-in with nothing but three value-tree
# parameters fails the same way. Those orders run with the two tests disabled.
seeds=(0x31c1260 0x2a 0x5eed 0x7f4a7c1)
knownBad=(0x6b9e9b5 0x40365c2 0x1)
disabled=$(mktemp)
trap 'rm -f "$disabled"' EXIT
printf '%s\n' "Fuzz parameters" "Editor Automation" > "$disabled"
log=$(mktemp)

pluginval() # a description, then the arguments
{
    local what="$1"
    shift

    if ! timeout 600 xvfb-run -a "$tools/pluginval" --strictness-level 10 "$@" > "$log" 2>&1; then
        tail -n 40 "$log"
        echo "pluginval failed: $what"
        exit 1
    fi

    echo "pluginval passed: $what ($(grep -m1 'Random seed' "$log" || true))"
}

for bundle in "${bundles[@]}"; do
    name=$(basename "$bundle")

    if ! timeout 300 "$tools/vst3-validator" -e "$bundle" > "$log" 2>&1 || ! grep -q " 0 tests failed" "$log"; then
        tail -n 40 "$log"
        echo "vst3-validator failed: $name"
        exit 1
    fi

    echo "vst3-validator passed: $name ($(grep -m1 -o '[0-9]* tests passed, 0 tests failed' "$log"))"

    pluginval "$name, default order" --validate "$bundle"

    [ "$name" = "PARVELIN.vst3" ] || continue

    for seed in "${seeds[@]}"; do
        pluginval "$name, order $seed" --randomise --random-seed "$seed" --validate "$bundle"
    done

    for seed in "${knownBad[@]}"; do
        pluginval "$name, order $seed without the two host-side-only tests" --randomise --random-seed "$seed" \
            --disabled-tests "$disabled" --validate "$bundle"
    done
done
rm -f "$log"
