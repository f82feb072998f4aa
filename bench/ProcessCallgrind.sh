#!/usr/bin/env bash
# Counts instructions per stereo frame of processBlock, of the bare oversampler (up and down,
# nothing between) and of the oversampler with the processor's curve loop between up and down,
# under callgrind, which, unlike timings on a shared machine, repeat exactly. Prints the processor
# over the bare oversampler and what the curve adds to it at 2x, 4x and 8x, and each mode over
# Hard at 1x, and Clean clipping over Classic at every factor and mode.
# Usage: bench/ProcessCallgrind.sh [BLOCK] (default 512); needs valgrind and a built build/, or the
# benchmark binary to count in OSTREL_PROCESS_BENCH (to compare with an earlier build). Takes a few
# minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

block="${1:-512}"
bench="${OSTREL_PROCESS_BENCH:-build/bench/ostrel_process_bench}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Instructions per frame of one function, from the callgrind output in $out/cg.
per_frame() {
    callgrind_annotate --inclusive=yes --tree=caller "$out/cg" 2>/dev/null | python3 -c '
import re, sys
name, block = sys.argv[1], int(sys.argv[2])
lines = sys.stdin.read().splitlines()
for i, line in enumerate(lines):
    # The "*" line holds the inclusive count; the "<" lines above it the calls from each caller.
    if re.match(r"^\s*[\d,]+ \([ \d.]+%\)\s+\*", line) and name in line:
        total = int(line.split()[0].replace(",", ""))
        calls, j = 0, i - 1
        while j >= 0 and "<" in lines[j]:
            m = re.search(r"\(([\d,]+)x\)", lines[j])
            calls += int(m.group(1).replace(",", "")) if m else 0
            j -= 1
        print("%.0f" % (total / calls / block))
        break
else:
    print("nan")
' "$1" "$block"
}

run() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bench" --benchmark_filter="$1" \
        --benchmark_min_time=0.3 > /dev/null 2>&1
}

modes=(Soft Hard Punch)
printf '%-7s %-6s %6s %16s %16s %16s %8s %14s\n' factor mode block "process Ir/frame" "bare os Ir/frame" \
    "os+curve Ir/fr" ratio "curve adds %"
for os in 1 2 3; do
    run "BM_Bare/os:$os/mode:-1/block:$block\$"
    bare=$(per_frame "bareBlock(")
    for mode in 0 1 2; do
        run "BM_Bare/os:$os/mode:$mode/block:$block\$"
        curve=$(per_frame "bareBlock(")
        run "BM_Process/os:$os/mode:$mode/block:$block\$"
        process=$(per_frame "OstrelAudioProcessor::processBlock(")
        printf '%-7s %-6s %6d %16s %16s %16s %8s %14s\n' "$((1 << os))x" "${modes[$mode]}" "$block" "$process" "$bare" \
            "$curve" "$(python3 -c "print('%.3f' % ($process / $bare))")" \
            "$(python3 -c "print('%.1f' % (100 * ($curve / $bare - 1)))")"
    done
done

printf '\n%-7s %-6s %6s %16s %12s\n' factor mode block "process Ir/frame" "over Hard"
declare -A oneX
for mode in 1 0 2; do
    run "BM_Process/os:0/mode:$mode/block:$block\$"
    oneX[$mode]=$(per_frame "OstrelAudioProcessor::processBlock(")
    printf '%-7s %-6s %6d %16s %12s\n' 1x "${modes[$mode]}" "$block" "${oneX[$mode]}" \
        "$(python3 -c "print('%.3f' % (${oneX[$mode]} / ${oneX[1]}))")"
done

# Clean clipping against Classic at the same mode and factor, the benchmark's default settings.
printf '\n%-7s %-6s %6s %18s %18s %12s\n' factor mode block "Classic Ir/frame" "Clean Ir/frame" "Clean/Cl."
for os in 0 1 2 3; do
    for mode in 0 1 2; do
        run "BM_Process/os:$os/mode:$mode/block:$block\$"
        classic=$(per_frame "OstrelAudioProcessor::processBlock(")
        run "BM_Clean/os:$os/mode:$mode/block:$block\$"
        clean=$(per_frame "OstrelAudioProcessor::processBlock(")
        printf '%-7s %-6s %6d %18s %18s %12s\n' "$((1 << os))x" "${modes[$mode]}" "$block" "$classic" "$clean" \
            "$(python3 -c "print('%.3f' % ($clean / $classic))")"
    done
done
