#!/usr/bin/env bash
# The Windows renderer under Wine must write the same bytes as the Linux renderer (32-bit float
# WAV) for the demo loop and a music-like file, every mode at every oversampling factor in blocks
# of 64 and 512 samples, and the ten factory presets.
#   render_identity_check.sh EMULATOR... -- WINDOWS_RENDERER LINUX_RENDERER
# Exits 77 (skipped) when the Linux renderer has not been built.
set -euo pipefail

# shellcheck source=renderer_pair.sh
source "$(dirname "$0")/renderer_pair.sh"

# The music-like file: the demo loop through "Warm Masters", as the Linux renderer writes it.
"$linux_renderer" --preset "Warm Masters" --float -o music.wav >/dev/null

# Each case: a name and the renderer's options (a preset name may hold spaces, so one option a line
# below; the first line of a case is its name).
cases=()
for input in demo music; do
    for mode in 0 1 2; do
        for factor in 0 1 2 3; do
            for block in 64 512; do
                options="--set mode=$mode --set oversampling=$factor --block $block"
                [ "$input" = music ] && options="music.wav $options"
                cases+=("$input-mode$mode-factor$factor-block$block" "$options")
            done
        done
    done
done

presets=("Punchy Drums" "Loud Mix Bus" "Snare Forward" "Clipper Glue" "Warm Masters" "Parallel Smash"
         "Vocal Peak Tame" "808 Grip" "Aggro Guitars" "Clean Loudness")

# Every Windows render runs from one batch file, so Wine starts once.
{
    for ((i = 0; i < ${#cases[@]}; i += 2)); do
        echo "\"$(windows_path "$windows_renderer")\" ${cases[i + 1]} --float -o windows-${cases[i]}.wav > NUL"
        echo "if errorlevel 1 exit /b 1"
    done
    for p in "${!presets[@]}"; do
        echo "\"$(windows_path "$windows_renderer")\" --preset \"${presets[p]}\" --float -o windows-preset$p.wav > NUL"
        echo "if errorlevel 1 exit /b 1"
    done
} >renders.bat

"${emulator[@]}" cmd /c renders.bat

for ((i = 0; i < ${#cases[@]}; i += 2)); do
    # shellcheck disable=SC2086 # the options are words
    "$linux_renderer" ${cases[i + 1]} --float -o "linux-${cases[i]}.wav" >/dev/null
done
for p in "${!presets[@]}"; do
    "$linux_renderer" --preset "${presets[p]}" --float -o "linux-preset$p.wav" >/dev/null
done

compared=0
different=()
for linux in linux-*.wav; do
    compared=$((compared + 1))
    cmp -s "$linux" "windows-${linux#linux-}" || different+=("${linux#linux-}")
done

if [ ${#different[@]} -gt 0 ]; then
    echo "Windows renders differ from Linux's: ${different[*]}"
    exit 1
fi

[ "$compared" -eq $((${#cases[@]} / 2 + ${#presets[@]})) ]
echo "$compared Windows renders are byte-identical to Linux's"
