#!/usr/bin/env bash
# batch_timing.sh RENDERER: renders 8 music files of 60 s one after another (one run each) and
# then all at once with -j 2, prints both wall-clock times and their ratio, and checks that both
# ways wrote the same bytes.
set -euo pipefail
renderer=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
mkdir "$work/in" "$work/one" "$work/all"
"$here/make_test_music.py" "$work/in" 8 60

start=$(date +%s.%N)
for f in "$work"/in/*.wav; do "$renderer" "$f" -o "$work/one/" > /dev/null; done
one=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
"$renderer" "$work"/in/*.wav -o "$work/all/" -j 2 > /dev/null
all=$(echo "$(date +%s.%N) - $start" | bc)

for f in "$work"/one/*.wav; do cmp "$f" "$work/all/$(basename "$f")"; done
printf 'one after another: %.2f s, -j 2: %.2f s, ratio %.3f (load average at the end: %s)\n' "$one" "$all" \
    "$(echo "$all / $one" | bc -l)" "$(cut -d' ' -f1-3 /proc/loadavg)"
