#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time: scripts/fuzz.sh [SECONDS per target, default 60] [TARGET...]
# The committed seed corpus is copied to a work corpus first, so runs never change it. A crash leaves its input in
# build-fuzz-findings/; keep it in fuzz/regressions/<target>/ once it is fixed, where every run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(RewParserFuzz HcorrParserFuzz StateFuzz ImpulseResponseFuzz MeasurementFuzz)

build=build-asan
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPARVELIN_SANITIZE=address,undefined -DPARVELIN_FUZZ=ON -DPARVELIN_BUILD_BENCH=OFF -DPARVELIN_FORMATS=VST3
fi
cmake --build "$build" --target "${targets[@]}"

declare -A corpus=([RewParserFuzz]=rew [HcorrParserFuzz]=hcorr [StateFuzz]=state [ImpulseResponseFuzz]=impulse
    [MeasurementFuzz]=measurement)
# Room for the deep nesting that the correction-file and state targets' own mutator builds.
declare -A maxlen=([RewParserFuzz]=8192 [HcorrParserFuzz]=262144 [StateFuzz]=262144 [ImpulseResponseFuzz]=65536
    [MeasurementFuzz]=65536)
mkdir -p build-fuzz-findings

# Earlier findings first, every one of each target: each must still pass.
for t in "${targets[@]}"; do
    mapfile -t earlier < <(find "fuzz/regressions/$t" -type f ! -name .keep 2>/dev/null | sort)
    if [ ${#earlier[@]} -gt 0 ]; then
        timeout 300 "$build/fuzz/$t" "${earlier[@]}" > /dev/null 2>&1 || { echo "$t: a kept finding fails again"; exit 1; }
    fi
done

# Each target is one process on one core: PARVELIN_FUZZ_JOBS of them run side by side (default 1). A target that
# hangs past its time is stopped and fails the run.
run() # target
{
    local t="$1" kind="${corpus[$1]}"
    local work="build-fuzz-corpus/$kind" log="build-fuzz-findings/$1.log"
    mkdir -p "$work"
    cp -n "fuzz/corpus/$kind"/* "$work"/ 2>/dev/null || true
    timeout $((seconds * 3 + 120)) "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len="${maxlen[$t]}" -print_final_stats=1 -dict="fuzz/$kind.dict" -artifact_prefix="build-fuzz-findings/$t-" \
        "$work" > "$log" 2>&1
}

parallel="${PARVELIN_FUZZ_JOBS:-1}"
declare -A pids=()
failed=0

report() # target, its exit status
{
    local t="$1" status="$2" log="build-fuzz-findings/$1.log"
    echo "== $t for ${seconds}s"
    grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" "$log" || true

    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "$t found a problem (exit status $status): its input is in build-fuzz-findings/"
        failed=1
    fi
}

waitForOne()
{
    local t status
    for t in "${!pids[@]}"; do
        status=0
        wait "${pids[$t]}" || status=$?
        unset "pids[$t]"
        report "$t" "$status"
        return
    done
}

for t in "${targets[@]}"; do
    [ ${#pids[@]} -lt "$parallel" ] || waitForOne
    run "$t" &
    pids[$t]=$!
done

while [ ${#pids[@]} -gt 0 ]; do
    waitForOne
done

exit "$failed"
