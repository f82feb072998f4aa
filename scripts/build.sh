#!/usr/bin/env bash
# Configures Ostrel with the "release" preset (CMakePresets.json, in ./build) and builds everything,
# or only the given targets.
#   scripts/build.sh                     every target: plug-ins, tools, tests and benchmarks
#   scripts/build.sh TARGET...           only these (and what they need)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
for target in "$@"; do
    targets+=(--target "$target")
done

cmake --preset release
cmake --build build -j"$(nproc)" "${targets[@]}"
