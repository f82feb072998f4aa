#!/usr/bin/env bash
# Runs the LV2 and the VST3 in Ardour 7.3 without its editor, through its Lua session tool and its
# export tool: a session with one track for each format, both playing the same imported clip far
# beyond full scale with the same settings, set through Ardour's Lua. Checks that both report the
# renderer's latency to Ardour, that the session recalls every setting once reopened, and that
# each track's export, which Ardour compensates for the latency, equals the renderer's float output
# sample for sample.
#   check_ardour.sh ARDOUR_LUA ARDOUR_EXPORT VST3_SCANNER FFMPEG RENDERER COMPARE URI LV2_BUNDLE VST3_BUNDLE
set -euo pipefail
lua=$1 export_tool=$2 scanner=$3 ffmpeg=$4 renderer=$5 compare=$6 uri=$7 lv2_bundle=$8 vst3_bundle=$9
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Ardour keeps its configuration and plug-in caches below the home folder, as do the plug-ins.
HOME=$work/home
export HOME
mkdir -p "$HOME/.vst3"

# Ardour finds LV2 bundles on LV2_PATH and VST3 bundles in ~/.vst3, but takes a VST3 only once
# its scanner has described it in the cache below the home folder.
LV2_PATH=$(dirname "$lv2_bundle")
export LV2_PATH
ln -s "$vst3_bundle" "$HOME/.vst3/"
LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -q "$HOME/.vst3/$(basename "$vst3_bundle")"

# Each setting: the parameter's ID (the renderer's), its name (Ardour's, in both formats) and value.
settings=("mode Mode 1" "oversampling Oversampling 3" "input Input 6")
set_options=() lua_settings=()
for s in "${settings[@]}"; do
    read -r id name value <<<"$s"
    set_options+=(--set "$id=$value")
    lua_settings+=("$name=$value")
done

# Half a second of tones peaking at +4.6 dBFS, then a tenth of a second of silence for the tail.
"$ffmpeg" -nostdin -hide_banner -loglevel error -f lavfi \
    -i "aevalsrc=exprs=1.5*sin(2*PI*440*t)+0.2*sin(2*PI*6100*t)|1.2*sin(2*PI*1000*t+0.5):s=48000:d=0.5" \
    -af apad=pad_dur=0.1 -c:a pcm_f32le clip.wav

"$renderer" clip.wav --float -o reference.wav --json "${set_options[@]}" >report.json
latency=$(sed -n 's/.*"latencySamples": *\([0-9][0-9]*\).*/\1/p' report.json)
[ -n "$latency" ] || {
    echo "no latency in the renderer's report: $(cat report.json)"
    exit 1
}
echo "the renderer reports $latency samples of latency"

"$lua" "$here/build_session.lua" "$work/session" "$work/clip.wav" "$uri" Ostrel "$latency" "${lua_settings[@]}"
"$lua" "$here/check_session.lua" "$work/session" "$latency" "${lua_settings[@]}"

# ardour7-export now and then aborts on a corrupt heap (status 134) when the session holds
# plug-ins, Ardour's own as well (one export in five with its a-comp on a track); up to three tries
# get past it.
export_snapshot() { # export_snapshot NAME: writes NAME.wav from the snapshot NAME
    local try status
    for try in 1 2 3; do
        rm -f "$1.wav"
        status=0
        "$export_tool" -b float -o "$work/$1.wav" "$work/session" "$1" >"$1-export.log" 2>&1 || status=$?
        [ "$status" -eq 0 ] && [ -s "$1.wav" ] && return 0
        echo "ardour7-export $1, try $try: status $status: $(tail -c 300 "$1-export.log")"
    done
    return 1
}

failures=0
for snapshot in lv2 vst3; do
    if ! export_snapshot $snapshot; then
        echo "FAIL: $snapshot: no export"
        failures=$((failures + 1))
    elif result=$("$compare" reference.wav $snapshot.wav 0 0 2>&1); then
        echo "$snapshot: $result"
    else
        echo "FAIL: $snapshot: $result"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ]
