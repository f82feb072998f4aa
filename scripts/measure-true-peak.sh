#!/usr/bin/env bash
# Measures the true-peak ceiling: renders each input with each factory preset, oversampling factor
# and mix, with the option off and on, and prints per render the ceiling, the output's true peak by
# the renderer's BS.1770 meter and by a 16x band-limited reconstruction (scripts/true-peak-16x.py),
# the integrated loudness, and whether the two renders are byte-identical; then a summary against
# the bounds (meter: ceiling + 0.05 dB, reconstruction: ceiling + 0.2 dB on music and + 0.3 dB on
# the synthetic cases, which are driven +12 dB into the default settings). The meter's reading is
# also given away from the first and last 5 ms of the renders with the option on (true-peak-16x.py
# --meter): a file that starts or ends at full level rings there in the meter, whatever made it.
# Usage: scripts/measure-true-peak.sh [--quick] [OUTDIR]
#   --quick: only 4x and mix 100 (the default settings' factor), and the 16x reconstruction of
#   the renders with the option on only (the off renders' true peak by the meter); OUTDIR keeps
#   the renders.
# Needs a built build/ (ostrel-render) and python3-scipy (Debian: apt-get install python3-scipy).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
if [[ "${1:-}" == "--quick" ]]; then
    quick=1
    shift
fi

render="${OSTREL_RENDER:-build/tools/ostrel-render/ostrel_render_artefacts/Release/ostrel-render}"
out="${1:-$(mktemp -d)}"
mkdir -p "$out"
export HOME="$out/home"
mkdir -p "$HOME"

/usr/bin/python3 scripts/true-peak-corpus.py "$out/corpus"

presets=("Punchy Drums" "Loud Mix Bus" "Snare Forward" "Clipper Glue" "Warm Masters" "Parallel Smash"
    "Vocal Peak Tame" "808 Grip" "Aggro Guitars" "Clean Loudness")
factors=(0 1 2 3)
mixes=(100 50)
if [[ $quick == 1 ]]; then
    factors=(2)
    mixes=(100)
fi

table="$out/renders.tsv"
: >"$table"

# One render: prints "FILE<TAB>ceiling<TAB>meter dBTP<TAB>LUFS".
one() {
    local file="$1"
    shift
    "$render" "$@" --float --json -o "$file" | /usr/bin/python3 -c '
import json, sys
r = json.load(sys.stdin)
print("\t".join([sys.argv[1], "%.3f" % r["ceilingDbfs"], "%.3f" % r["output"]["truePeakDbtp"],
                 "%.3f" % (r["output"]["integratedLufs"] if r["output"]["integratedLufs"] is not None else -999)]))
' "$file"
}

case_row() {
    local name="$1" kind="$2"
    shift 2
    local off on
    off="$(one "$out/$name-off.wav" "$@")"
    on="$(one "$out/$name-on.wav" "$@" --true-peak)"
    local same=no
    cmp -s "$out/$name-off.wav" "$out/$name-on.wav" && same=yes
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$kind" "$off" "$on" "$same" >>"$table"
}

inputs=(demo music-44100 music-48000 music-96000)
for input in "${inputs[@]}"; do
    args=()
    [[ $input != demo ]] && args=("$out/corpus/$input.wav")
    for p in "${!presets[@]}"; do
        for os in "${factors[@]}"; do
            for mix in "${mixes[@]}"; do
                case_row "$input-p$p-os$os-mix$mix" music "${args[@]}" --preset "${presets[$p]}" \
                    --set oversampling="$os" --set mix="$mix"
            done
        done
    done
done

for kind in square1k square7k sweep noise; do
    for os in "${factors[@]}"; do
        case_row "$kind-os$os" synthetic "$out/corpus/$kind.wav" --set input=12 --set oversampling="$os"
    done
done

# The 16x reconstruction of every render with the option on (and with --quick only those), then
# the table and the summary.
if [[ $quick == 1 ]]; then
    cut -f7 "$table" | xargs -d '\n' -n 8 -P "$(nproc)" /usr/bin/python3 scripts/true-peak-16x.py >"$out/reconstructed.tsv"
else
    cut -f3,7 "$table" | tr '\t' '\n' | xargs -d '\n' -n 8 -P "$(nproc)" /usr/bin/python3 scripts/true-peak-16x.py >"$out/reconstructed.tsv"
fi

cut -f7 "$table" | xargs -d '\n' -n 8 -P "$(nproc)" /usr/bin/python3 scripts/true-peak-16x.py --meter >"$out/meter-inner.tsv"

/usr/bin/python3 - "$table" "$out/reconstructed.tsv" "$out/meter-inner.tsv" <<'PY'
import statistics, sys
recon, inner = {}, {}
for name, target in ((sys.argv[2], recon), (sys.argv[3], inner)):
    for line in open(name):
        value, path = line.rstrip("\n").split("\t")
        target[path] = float(value)
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
print("case\tkind\tceiling\toff meter\toff 16x\toff LUFS\ton meter\ton meter inner\ton 16x\ton LUFS\tidentical")
music_over_meter = music_over_16x = synth_over_meter = synth_over_16x = music_over_inner = 0
worst_inner = -99.0
lufs_drop, transparent_fail, transparent_cases = [], 0, 0
worst = {"meter": -99.0, "16x": -99.0, "synth meter": -99.0, "synth 16x": -99.0}
for name, kind, off_file, ceiling, off_meter, off_lufs, on_file, _, on_meter, on_lufs, same in rows:
    ceiling = float(ceiling)
    off16, on16 = recon.get(off_file, float("nan")), recon[on_file]
    print("\t".join([name, kind, "%.2f" % ceiling, off_meter, "%.3f" % off16, off_lufs, on_meter,
                     "%.3f" % inner[on_file], "%.3f" % on16, on_lufs, same]))
    over_meter, over_16x = float(on_meter) - ceiling, on16 - ceiling
    if kind == "music":
        music_over_meter += over_meter > 0.05
        music_over_inner += inner[on_file] - ceiling > 0.05
        worst_inner = max(worst_inner, inner[on_file] - ceiling)
        music_over_16x += over_16x > 0.2
        worst["meter"] = max(worst["meter"], over_meter)
        worst["16x"] = max(worst["16x"], over_16x)
        if float(off_lufs) > -900:
            lufs_drop.append(float(off_lufs) - float(on_lufs))
        if max(off16 if off16 == off16 else -99.0, float(off_meter)) < ceiling - 0.5:
            transparent_cases += 1
            transparent_fail += same != "yes"
    else:
        synth_over_meter += over_meter > 0.05
        synth_over_16x += over_16x > 0.3
        worst["synth meter"] = max(worst["synth meter"], over_meter)
        worst["synth 16x"] = max(worst["synth 16x"], over_16x)
music = sum(1 for r in rows if r[1] == "music")
synth = len(rows) - music
print()
print("music renders: %d; over ceiling+0.05 by the meter: %d (worst %+.3f dB); over ceiling+0.2 by 16x: %d (worst %+.3f dB)"
      % (music, music_over_meter, worst["meter"], music_over_16x, worst["16x"]))
print("music renders over ceiling+0.05 by the meter away from the first and last 5 ms: %d (worst %+.3f dB)"
      % (music_over_inner, worst_inner))
print("synthetic renders: %d; over ceiling+0.05 by the meter: %d (worst %+.3f dB); over ceiling+0.3 by 16x: %d (worst %+.3f dB)"
      % (synth, synth_over_meter, worst["synth meter"], synth_over_16x, worst["synth 16x"]))
if lufs_drop:
    print("loudness on below off (LU): median %.3f, worst %.3f" % (statistics.median(lufs_drop), max(lufs_drop)))
print("under ceiling-0.5 dB when off: %d renders, %d of them not byte-identical when on" % (transparent_cases, transparent_fail))
PY
