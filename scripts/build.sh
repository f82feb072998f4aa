#!/usr/bin/env bash
# Configures and builds Ostrel (Release) in ./build: everything, or only the given targets.
#   scripts/build.sh                     every target: plug-ins, tools, tests and benchmarks
#   scripts/build.sh TARGET...           only these (and what they need)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
for target in "$@"; do
    targets+=(--target "$target")
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" "${targets[@]}"
