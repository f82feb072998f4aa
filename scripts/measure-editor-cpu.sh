#!/bin/sh
# Measures what an open editor costs in CPU, each case on a private Xvfb server:
#   1. the Standalone application at rest (no audio device, meters at zero), display 1920 x 1080;
#   2. the editor in a window of its own (build/bench/ostrel_editor_cpu) at rest, and with the demo
#      loop playing through its processor at real-time pace, display 1920 x 1080 at scale 1;
#   3. the same two at scale 2: display 3840 x 2160 with the framework's global scale factor 2, so
#      the editor opens at the same logical size with four times the pixels.
# Figures are percent of one core over the measured span; "everything else" is the process less its
# audio thread. An empty window of the editor's size shows what the framework's window and event
# loop cost by themselves. The X server's own CPU over the same span is given for reference.
#
# usage: scripts/measure-editor-cpu.sh [BUILD_DIR]     (default: build; needs Xvfb and xwininfo)
#   OSTREL_MEASURE_SECONDS   length of each measurement (default 20)
set -eu
build=${1:-build}
seconds=${OSTREL_MEASURE_SECONDS:-20}
warm_up=3
standalone=$build/Ostrel_artefacts/Release/Standalone/Ostrel
harness=$build/bench/ostrel_editor_cpu

for program in "$standalone" "$harness"; do
    [ -x "$program" ] || { echo "missing $program: build Ostrel_Standalone and ostrel_editor_cpu first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
percent() { awk -v t="$1" -v s="$seconds" -v hz="$ticks_per_second" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

start_xvfb() { # SCREEN_SIZE
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3> "$work/display" 2> /dev/null &
    xvfb_pid=$!
    tries=0
    until [ -s "$work/display" ]; do
        [ "$tries" -lt 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
        tries=$((tries + 1))
        sleep 0.1
    done
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
}

stop_xvfb() {
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2> /dev/null || true
    xvfb_pid=
}

fresh_home() {
    rm -rf "$work/home"
    mkdir "$work/home"
}

measure_standalone() {
    fresh_home
    : > "$work/asound.conf" # no audio device, and no JACK server either
    HOME=$work/home ALSA_CONFIG_PATH=$work/asound.conf JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=ostrel-absent \
        "$standalone" > /dev/null 2>&1 &
    app_pid=$!

    tries=0
    until xwininfo -root -children 2> /dev/null | grep -q '"Ostrel'; do
        [ "$tries" -lt 150 ] || { echo "the Standalone application showed no window" >&2; exit 1; }
        tries=$((tries + 1))
        sleep 0.2
    done

    sleep "$warm_up"
    app0=$(cpu_ticks "$app_pid")
    x0=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    app1=$(cpu_ticks "$app_pid")
    x1=$(cpu_ticks "$xvfb_pid")
    kill -TERM "$app_pid"
    wait "$app_pid" || true
    app_pid=

    echo "Standalone at rest: process $(percent $((app1 - app0))) % of a core (X server $(percent $((x1 - x0))) %)"
}

measure_harness() { # LABEL ARGUMENTS...
    label=$1
    shift
    fresh_home
    (
        sleep "$warm_up"
        x0=$(cpu_ticks "$xvfb_pid")
        sleep "$seconds"
        x1=$(cpu_ticks "$xvfb_pid")
        echo "$((x1 - x0))" > "$work/xticks"
    ) &
    sampler=$!
    HOME=$work/home "$harness" --seconds "$seconds" --warm-up "$warm_up" "$@" > "$work/harness"
    wait "$sampler"
    echo "$label: $(tail -n 1 "$work/harness") (X server $(percent "$(cat "$work/xticks")") %)"
    head -n 1 "$work/harness" | sed 's/^/    /'
}

start_xvfb 1920x1080
measure_standalone
measure_harness "Empty window, scale 1" --empty
measure_harness "Editor window at rest, scale 1"
measure_harness "Editor window with audio, scale 1" --audio
measure_harness "Editor window at rest, loudness meter on, scale 1" --meter
measure_harness "Editor window with audio, loudness meter on, scale 1" --audio --meter
stop_xvfb

start_xvfb 3840x2160
measure_harness "Editor window at rest, scale 2" --scale 2
measure_harness "Editor window with audio, scale 2" --audio --scale 2
stop_xvfb
