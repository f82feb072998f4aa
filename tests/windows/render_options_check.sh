#!/usr/bin/env bash
# The Windows renderer under Wine must treat the mastering options as the Linux renderer does: the
# same bytes for 16-bit output with and without dither, a FLAC input's FLAC output, several files
# into a folder with two jobs, a loudness target (with and without --true-peak), Clean clipping
# (--clean), choices by name, WAV through standard input and output; and it refuses an existing
# output without -y, leaving the file as it was.
#   render_options_check.sh EMULATOR... -- WINDOWS_RENDERER LINUX_RENDERER
# Exits 77 (skipped) when the Linux renderer has not been built.
set -euo pipefail

# shellcheck source=renderer_pair.sh
source "$(dirname "$0")/renderer_pair.sh"
mkdir linux windows

# Inputs, as the Linux renderer writes them: a WAV and a FLAC of music-like material.
"$linux_renderer" --preset "Warm Masters" -o music.wav >/dev/null
"$linux_renderer" --preset "Clean Loudness" -o music.flac >/dev/null
cp music.wav second.wav

# Each case: a name and the renderer's options, writing into the folder named by OUT.
names=(bits16 bits16-plain flac-follows batch target target-true-peak clean by-name)
options=(
    "--bits 16 -o OUT/bits16.wav"
    "music.wav --bits 16 --no-dither -o OUT/bits16-plain.wav"
    "music.flac -o OUT/"
    "music.wav second.wav -j 2 --preset Loud\\ Mix\\ Bus -o OUT/"
    "music.wav --target-lufs -10 -o OUT/target.wav"
    "--preset Punchy\\ Drums --true-peak --target-lufs -9 -o OUT/target-true-peak.wav"
    "music.wav --clean --set oversampling=4x --float -o OUT/clean.wav"
    "--set mode=soft --set oversampling=8x --float -o OUT/by-name.wav"
)

{
    for i in "${!names[@]}"; do
        # Batch files quote a preset's spaces, not escape them.
        line=${options[i]//OUT\//windows\\}
        line=${line//Loud\\ Mix\\ Bus/\"Loud Mix Bus\"}
        line=${line//Punchy\\ Drums/\"Punchy Drums\"}
        echo "\"$(windows_path "$windows_renderer")\" $line > NUL"
        echo "if errorlevel 1 exit /b 1"
    done
    # Standard input to standard output.
    echo "\"$(windows_path "$windows_renderer")\" - -o - < music.wav > windows\\piped.wav"
    echo "if errorlevel 1 exit /b 1"
} >renders.bat

"${emulator[@]}" cmd /c renders.bat

for i in "${!names[@]}"; do
    eval "\"$linux_renderer\" ${options[i]//OUT/linux}" >/dev/null
done
"$linux_renderer" - -o - <music.wav >linux/piped.wav 2>/dev/null

compared=0
different=()
for linux in linux/*; do
    name=${linux#linux/}
    compared=$((compared + 1))
    if [ ! -f "windows/$name" ]; then
        different+=("$name (missing)")
    elif ! cmp -s "$linux" "windows/$name"; then
        different+=("$name")
    fi
done

if [ ${#different[@]} -gt 0 ]; then
    echo "Windows outputs differ from Linux's: ${different[*]}"
    exit 1
fi

# Every case wrote what it should: two files for the batch, one for each other case and the pipe.
[ "$compared" -eq $((${#names[@]} + 2)) ] || { echo "expected $((${#names[@]} + 2)) outputs, got $compared"; exit 1; }

# An existing output is refused without -y (status 4) and keeps its bytes.
cp windows/bits16.wav before.wav
status=0
"${emulator[@]}" "$windows_renderer" --bits 16 -o "$(windows_path "$work/windows/bits16.wav")" >/dev/null 2>&1 ||
    status=$?
[ "$status" -eq 4 ] || { echo "an existing output gave status $status, not 4"; exit 1; }
cmp -s before.wav windows/bits16.wav || { echo "the refused run changed the existing output"; exit 1; }

echo "$compared Windows outputs are byte-identical to Linux's; an existing output is kept"
