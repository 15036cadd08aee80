#!/usr/bin/env bash
# Builds whatever is missing and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi

cmake --build build
ctest --test-dir build --output-on-failure
