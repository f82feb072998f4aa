#!/usr/bin/env bash
# Runs the LV2 bundle in two command-line hosts, ffmpeg's lv2 filter and lv2file, which set control
# ports by symbol and do not compensate latency, and compares their float WAVs with the renderer's
# for the same input and settings: once shifted by the latency the renderer reports, every sample
# must be equal. The input is a short stereo signal far beyond full scale, made by ffmpeg at each
# case's sample rate.
#   check_host_renders.sh FFMPEG LV2FILE RENDERER COMPARE URI BUNDLE_PARENT_FOLDER
set -euo pipefail
ffmpeg=$1 lv2file=$2 renderer=$3 compare=$4 uri=$5
LV2_PATH=$6
export LV2_PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The plug-in and the renderer read and may write their settings below the home folder.
HOME=$work/home
export HOME
mkdir "$HOME"

# ffmpeg's option parsers unescape twice: each ':' of the URI becomes '\\:'.
escaped_uri=${uri//:/\\\\:}
tolerance=1e-6

# Each case: sample rate, then the port settings (SYMBOL=VALUE, the LV2 values) and the renderer's
# --set values for the same settings, or its options (--true-peak, --clean) for the option ports; an
# empty pair runs both with their defaults.
cases=(
    "44100|mode=1 oversampling=2 input=6|mode=hard oversampling=4x input=6"
    "96000|mode=1 oversampling=2 input=6|mode=hard oversampling=4x input=6"
    "44100||"
    "44100|truePeak=1 clipping=1 mode=1|--true-peak --clean mode=hard"
    "96000|clipping=1 oversampling=3 input=9|--clean oversampling=8x input=9"
    "48000|mode=0 oversampling=3 input=3 shape=70 ceiling=-3 output=2 master=-1.5 mix=80 edge=-40 lowProtect=20|mode=soft oversampling=8x input=3 shape=70 ceiling=-3 output=2 master=-1.5 mix=80 edge=-40 lowProtect=20"
)

failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r rate ports sets <<<"$case"
    read -ra ports <<<"$ports"
    read -ra sets <<<"$sets"
    name="${rate} Hz, ${ports[*]:-defaults}"

    input=in-$rate.wav
    [ -f "$input" ] || "$ffmpeg" -nostdin -hide_banner -loglevel error -f lavfi \
        -i "aevalsrc=exprs=1.3*sin(2*PI*55*t)+0.7*sin(2*PI*440*t)+0.3*sin(2*PI*5100*t)|0.9*sin(2*PI*90*t+1)+0.8*sin(2*PI*660*t)+0.4*sin(2*PI*7300*t):s=$rate:d=0.5" \
        -c:a pcm_f32le "$input"

    set_options=() port_options=()
    for s in "${sets[@]}"; do
        if [[ $s == --* ]]; then set_options+=("$s"); else set_options+=(--set "$s"); fi
    done
    for p in "${ports[@]}"; do port_options+=(-p "${p/=/:}"); done
    controls=$(
        IFS='|'
        echo "${ports[*]}"
    )

    "$renderer" "$input" --float -o reference.wav -y --json "${set_options[@]}" >report.json
    latency=$(sed -n 's/.*"latencySamples": *\([0-9][0-9]*\).*/\1/p' report.json)
    [ -n "$latency" ] || {
        echo "no latency in the renderer's report: $(cat report.json)"
        exit 1
    }

    rm -f ffmpeg.wav lv2file.wav
    "$ffmpeg" -nostdin -hide_banner -loglevel error -i "$input" \
        -af "lv2=p=$escaped_uri${controls:+:c=$controls}" -c:a pcm_f32le ffmpeg.wav ||
        echo "ffmpeg failed (status $?)"
    # lv2file clamps its output to full scale unless told not to check it.
    "$lv2file" --ignore-clipping -i "$input" -o lv2file.wav "${port_options[@]}" "$uri" >lv2file.log 2>&1 ||
        echo "lv2file failed (status $?): $(cat lv2file.log)"

    for host in ffmpeg lv2file; do
        if result=$("$compare" reference.wav $host.wav "$latency" $tolerance 2>&1); then
            echo "$host, $name: $result"
        else
            echo "FAIL: $host, $name: $result"
            failures=$((failures + 1))
        fi
    done
done

[ "$failures" -eq 0 ]
