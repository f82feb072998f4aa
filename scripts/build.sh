#!/usr/bin/env bash
# Configures Ostrel with a preset of CMakePresets.json ("release" unless named; both "release" and
# "install" build in ./build) and builds everything, or only the given targets.
#   scripts/build.sh                          every target: plug-ins, tools, tests and benchmarks
#   scripts/build.sh TARGET...                only these (and what they need)
#   scripts/build.sh --preset install TARGET...  the same without configuring tests and benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."

preset=release
if [ "${1:-}" = --preset ]; then
    preset=$2
    shift 2
fi

targets=()
for target in "$@"; do
    targets+=(--target "$target")
done

cmake --preset "$preset"
cmake --build build -j"$(nproc)" "${targets[@]}"
