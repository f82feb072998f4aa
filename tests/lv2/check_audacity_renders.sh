#!/usr/bin/env bash
# Runs the LV2 bundle in Audacity, driven through its scripting pipe. The first start scans the
# plug-ins: the registry must hold the bundle as valid and enabled. The second start imports a
# short stereo float WAV far beyond full scale, applies the effect with its defaults and with each
# factory preset (chosen by its name, the presets' label), and exports 32-bit float WAVs. Audacity
# does not compensate the latency of an effect it applies, so once shifted by the latency the
# renderer reports, every sample must equal the renderer's for the same settings.
#   check_audacity_renders.sh AUDACITY RENDERER COMPARE URI BUNDLE_PARENT_FOLDER
set -u
# The steps run in a scratch folder: paths given relative to this one keep working there.
audacity=$1 renderer=$(realpath "$2") compare=$(realpath "$3") uri=$4 lv2_path=$(realpath "$5")
# shellcheck source=audacity_lib.sh
. "$(dirname "$0")/audacity_lib.sh"
cd "$work" || fail "no scratch folder"
write_clipping_wav in.wav

# The factory presets' names, as the renderer lists them.
mapfile -t presets < <(HOME=$work/home "$renderer" --list-presets |
    awk '/^Factory presets:/ { on = 1; next } /^[^ ]/ { on = 0 } on { sub (/^ +/, ""); print }')
[ ${#presets[@]} -gt 0 ] || fail "the renderer lists no factory presets"

audacity_scan "$audacity" "$lv2_path" "$uri"

# Second start: the effect's command, named after the plug-in.
audacity_start "$audacity" "$lv2_path"
audacity_command "GetInfo: Type=Commands Format=JSON"
effect=$(audacity_reply_json | python3 -c '
import json, sys
ids = [c["id"] for c in json.load(sys.stdin) if c["name"] == "Ostrel"]
print(*ids)')
[[ $effect =~ ^[^\ ]+$ ]] || fail "no single command for Ostrel among Audacity's commands: \"$effect\""
echo "effect command: $effect"

# Each case: the file name, the preset ("" for the defaults).
cases=("defaults|")
for i in "${!presets[@]}"; do cases+=("preset-$i|${presets[$i]}"); done

for case in "${cases[@]}"; do
    IFS='|' read -r name preset <<< "$case"
    audacity_command "Import2: Filename=\"$work/in.wav\""
    audacity_command "SelectAll:"
    # Audacity keeps factory presets apart from its users' by this prefix; an unknown name brings up
    # a message box, and the command then gets no answer.
    audacity_command "$effect:${preset:+ Use_Preset=\"Factory Preset:$preset\"}" 120
    audacity_command "Export2: Filename=\"$work/$name.wav\" NumChannels=2"
    audacity_command "SelectAll:"
    audacity_command "RemoveTracks:"
done
audacity_quit

failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r name preset <<< "$case"
    if result=$(compare_with_renderer "$renderer" "$compare" in.wav "$name.wav" ${preset:+--preset "$preset"} 2>&1); then
        echo "${preset:-defaults}: $result"
    else
        echo "FAIL: ${preset:-defaults}: $result"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ]
