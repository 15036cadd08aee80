#!/usr/bin/env bash
# This build's engine against an earlier revision's, side by side in one run, so that a "before" figure comes from the
# same minutes of the machine as the "after" one. Builds REV's parvelin_bench in build-revisions/ (Release, the same
# compiler and libraries; about ten minutes on two cores; kept there for the next run), then runs the two binaries
# alternately ROUNDS times (default 7) on the cases FILTER matches (default: the baseline kernel's 2 and 8 channels,
# full cascades), and prints each case's median (ns per section-sample for the engine, else its time) for both, the
# range, and how many times faster this build is. REV needs a parvelin_bench with the same case names.
#   bench/against-revision.sh REV [FILTER] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."

rev="${1:?usage: bench/against-revision.sh REV [FILTER] [ROUNDS]}"
filter="${2:-engine/baseline/(2|8)ch/full}"
rounds="${3:-7}"
ours=build/bench/parvelin_bench
[ -x "$ours" ] || cmake --build build --target parvelin_bench
git rev-parse --verify --quiet "$rev^{commit}" > /dev/null || { echo "no such revision: $rev"; exit 2; }

tree="build-revisions/$(git rev-parse --short "$rev")"
theirs="$tree/build/bench/parvelin_bench"

if [ ! -x "$theirs" ]; then
    echo "building $(git log -1 --format='%h %s' "$rev") in $tree ..."
    rm -rf "$tree"
    mkdir -p "$tree"
    git archive --format=tar "$rev" | tar -x -C "$tree"
    cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$tree/configure.log" 2>&1 ||
        { tail -n 20 "$tree/configure.log"; exit 1; }
    cmake --build "$tree/build" --target parvelin_bench > "$tree/build.log" 2>&1 ||
        { tail -n 20 "$tree/build.log"; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for round in $(seq "$rounds"); do
    for who in before after; do
        bin=$([ "$who" = before ] && echo "$theirs" || echo "$ours")
        "$bin" --benchmark_filter="$filter" --benchmark_min_time=1 --benchmark_out="$work/$who-$round.json" \
            --benchmark_out_format=json > /dev/null 2>&1
    done
done

python3 - "$work" "$rounds" "$rev" << 'EOF'
import json, statistics, sys
work, rounds, rev = sys.argv[1], int(sys.argv[2]), sys.argv[3]
runs = {"before": {}, "after": {}}
for who in runs:
    for r in range(1, rounds + 1):
        for b in json.load(open(f"{work}/{who}-{r}.json"))["benchmarks"]:
            if "section_samples_per_s" in b:
                runs[who].setdefault(b["name"], []).append(1e9 / b["section_samples_per_s"])
            elif b.get("run_type", "iteration") == "iteration":
                runs[who].setdefault(b["name"], []).append(b["real_time"])
print(f"\nns per section-sample for the engine's cases, else each case's time in its own unit; medians of {rounds}")
print(f"alternating rounds (range in brackets); before = {rev}")
print(f"{'case':34} {'before':>22} {'after':>22} {'faster':>7}")
for name in sorted(set(runs["before"]) & set(runs["after"])):
    b, a = runs["before"][name], runs["after"][name]
    cell = lambda v: f"{statistics.median(v):.3f} ({min(v):.3f}-{max(v):.3f})"
    print(f"{name:34} {cell(b):>22} {cell(a):>22} {statistics.median(b) / statistics.median(a):6.2f}x")
EOF
