#!/usr/bin/env bash
# The menu bar's monitor display in the Standalone application's real window on the current X
# display (1920 x 1080), driven by the X server's own input (xdotool) with real audio input: ALSA's
# file plugin hands the application's capture a named pipe that paced_input.py fills at real-time
# pace, at a level the steps set. Screenshots (ImageMagick's import) of the readout's and the
# markers' places must show:
#   - the loudness meter, switched on from the gear menu, reading –∞ while the input is silent;
#   - the readout changing while a sine plays, and keeping the integrated loudness and the true
#     peak after it stops;
#   - a click on the readout starting it over: it reads –∞ again, pixel for pixel;
#   - "Delta" from the gear menu lighting the DELTA marker as the snapshot tool paints it, and the
#     marker gone again when Delta is switched off;
#   - "Match loudness" lighting the MATCH marker at 0 dB as the snapshot tool paints it, its gain
#     changing while the sine plays, and the marker gone again when it is switched off.
# A failing step leaves the screenshots it compared in FAILURE_DIR.
#
# The same script runs the Windows programs under Wine (EMULATOR is the build's wine-run.sh with its
# build folder; WINE_PREFIX is that build's prefix, where the Standalone's settings are written).
# Wine's ALSA driver reads the same named pipe: Wine's PulseAudio driver is switched off, so that a
# sound server on the machine cannot take the input's place.
#
#   monitor_window_test.sh FAILURE_DIR -- SNAPSHOT APPLICATION
#   monitor_window_test.sh FAILURE_DIR --wine-prefix WINE_PREFIX EMULATOR... -- SNAPSHOT APPLICATION
set -u
usage="usage: monitor_window_test.sh FAILURE_DIR [--wine-prefix WINE_PREFIX EMULATOR...] -- SNAPSHOT APPLICATION"
failure_dir=$(realpath -m "$1")
shift
wine_prefix=
if [ "${1:-}" = --wine-prefix ]; then
    wine_prefix=$2
    shift 2
fi
emulator=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    emulator+=("$1")
    shift
done
[ $# -eq 3 ] || { echo "$usage"; exit 2; }
snapshot=$(realpath "$2") app=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
capture="python3 $here/panel_capture.py"

work=$(mktemp -d)
pid= writer=
cleanup() {
    if [ -n "$pid" ]; then
        # Under Wine the emulator's shell is not the Windows process: end that through Wine.
        [ -n "$wine_prefix" ] && "${emulator[@]}" taskkill /F /IM "$(basename "$app")" >/dev/null 2>&1
        kill -KILL "$pid" 2>/dev/null
    fi
    [ -n "$writer" ] && kill "$writer" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    mkdir -p "$failure_dir"
    cp "$work"/*.ppm "$failure_dir"/ 2>/dev/null
    [ -f "$work/stderr" ] && { echo "--- application's stderr:"; cat "$work/stderr"; }
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run the tests under xvfb-run)"
xwininfo -root | grep -q 'geometry 1920x1080+0+0' ||
    fail "the display is not 1920x1080 (run under xvfb-run -s \"-screen 0 1920x1080x24\")"
mkdir -p "$work/home/.config"
cd "$work"

# The snapshot tool, with the presets and preferences out of the real home folder (the emulator
# gives the Windows programs a scratch one).
run_snapshot() { HOME=$work/home "${emulator[@]}" "$snapshot" "$@"; }

# (Windows programs end their lines with CR LF.)
run_snapshot --editor --layout > layout || fail "the snapshot tool gives no layout"
tr -d '\r' < layout > layout.unix && mv layout.unix layout
box() { # box NAME: "X Y W H" of a control
    awk -v name="$1" '{ n = $5; for (i = 6; i <= NF; ++i) n = n " " $i } n == name { print $1, $2, $3, $4; found = 1; exit }
                      END { exit !found }' layout || fail "no $1 in the layout"
}
read -r panel_x panel_y panel_w panel_h <<< "$(box panel)"
run_snapshot --size "${panel_w}x${panel_h}" panel.png > /dev/null || fail "the snapshot tool painted no panel"

# The DELTA and MATCH markers as the snapshot tool paints them, in the markers' place.
read -r mx my mw mh <<< "$(box monitor.markers)"
for marker in delta match; do
    run_snapshot --editor --$marker --menu-bar $marker-bar.png > /dev/null || fail "the snapshot tool painted no bar"
    convert $marker-bar.png -crop "${mw}x${mh}+${mx}+${my}" +repage -depth 8 $marker-markers.ppm ||
        fail "cannot crop the markers' place"
done

# The input: silent until a step sets a level.
mkfifo input.fifo
echo 0 > level
python3 "$here/paced_input.py" "$work/input.fifo" "$work/level" &
writer=$!
cat > asound.conf << EOF
pcm.!default {
    type file
    slave.pcm "discard"
    file "/dev/null"
    infile "$work/input.fifo"
    format "raw"
}
pcm.discard { type null }
EOF
# The application mutes its input unless its settings say otherwise.
settings=home/.config/Ostrel.settings
if [ -n "$wine_prefix" ]; then
    # The emulator makes the prefix on first use. A start right after the previous test's Wine
    # ended has once failed at once: try a few times.
    started=
    for _ in 1 2 3 4 5; do
        "${emulator[@]}" cmd /c exit 0 && started=yes && break
        sleep 1
    done
    [ -n "$started" ] || fail "Wine does not start"
    settings_dirs=$(echo "$wine_prefix"/drive_c/users/*/AppData/Roaming)
    [ -d "$settings_dirs" ] || fail "no per-user application data folder in the Wine prefix ($settings_dirs)"
    mkdir -p "$settings_dirs/Ostrel"
    settings=$settings_dirs/Ostrel/Ostrel.settings
fi
cat > "$settings" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF
HOME=$work/home ALSA_CONFIG_PATH=$work/asound.conf JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=ostrel-test-absent \
    WINEDLLOVERRIDES=winepulse.drv=d "${emulator[@]}" "$app" > stdout 2> stderr &
pid=$!

window_geometry=
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || fail "the application ended before showing its window"
    for w in $(xwininfo -root -children 2>/dev/null | awk '/"Ostrel/ { print $1 }'); do
        if xwininfo -id "$w" > window 2>/dev/null && grep -q 'Map State: IsViewable' window; then
            window_geometry=$(awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                                   /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }' window)
            read -r _ _ w h <<< "$window_geometry"
            [ "$w" -ge "$panel_w" ] && [ "$h" -ge $((panel_y + panel_h)) ] && break 2
            window_geometry=
        fi
    done
    sleep 0.2
done
[ -n "$window_geometry" ] || fail "no window that holds the editor shown within 60 s"
grep -q 'Ostrel (no audio device)' window && fail "the application opened no audio device"

panel_on_screen=
for _ in $(seq 20); do
    import -window root -depth 8 screen.ppm
    # shellcheck disable=SC2086
    panel_on_screen=$($capture locate screen.ppm panel.png $window_geometry) && break
    panel_on_screen=
    sleep 0.5
done
[ -n "$panel_on_screen" ] || fail "the panel is not in the window ($window_geometry)"
read -r screen_x screen_y <<< "$panel_on_screen"
editor_x=$((screen_x - panel_x)) editor_y=$((screen_y - panel_y))

centre() { # centre NAME: the control's centre on screen
    read -r x y w h <<< "$(box "$1")"
    echo "$((editor_x + x + w / 2)) $((editor_y + y + h / 2))"
}
region() { # region NAME: the control's place on screen, as import's -crop wants it
    read -r x y w h <<< "$(box "$1")"
    echo "${w}x${h}+$((editor_x + x))+$((editor_y + y))"
}
shoot() { import -window root -crop "$(region "$1")" -depth 8 "$2"; } # shoot NAME FILE

# Waits up to 10 s for the place to look different from FILE (changed) or the same (same),
# then keeps the last look in now.ppm.
wait_for() { # wait_for changed|same NAME FILE
    for _ in $(seq 50); do
        shoot "$2" now.ppm
        if cmp -s now.ppm "$3"; then [ "$1" = same ] && return 0; else [ "$1" = changed ] && return 0; fi
        sleep 0.2
    done
    return 1
}

# Waits until the place looks the same twice 0.5 s apart, and keeps that look in FILE.
settled() { # settled NAME FILE
    shoot "$1" "$2"
    for _ in $(seq 30); do
        sleep 0.5
        shoot "$1" now.ppm
        cmp -s now.ppm "$2" && return 0
        mv now.ppm "$2"
    done
    return 1
}

visible_windows() {
    xwininfo -root -children | awk '/^ +0x/ { print $1 }' | while read -r w; do
        xwininfo -id "$w" 2>/dev/null | grep -c 'Map State: IsViewable'
    done | awk '{ n += $1 } END { print n + 0 }'
}
wait_for_visible_windows() { # wait_for_visible_windows -gt|-eq COUNT: up to 10 s
    for _ in $(seq 50); do
        [ "$(visible_windows)" "$1" "$2" ] && return 0
        sleep 0.2
    done
    return 1
}
park_pointer() { xdotool mousemove $((editor_x + panel_x + 2)) $((editor_y + panel_y + panel_h - 3)); }

choose_setting() { # choose_setting ITEM: the gear menu's item
    before=$(visible_windows)
    xdotool mousemove $(centre settingsButton) click 1
    wait_for_visible_windows -gt "$before" || fail "the gear menu did not open"
    xdotool mousemove $(centre "settings.$1")
    sleep 0.3
    xdotool click 1
    wait_for_visible_windows -eq "$before" || fail "the gear menu did not close"
    park_pointer
}

shoot monitor.readout readout-off.ppm
shoot monitor.markers markers-off.ppm

choose_setting "Loudness meter"
wait_for changed monitor.readout readout-off.ppm || fail "the readout did not show after the meter was switched on"
settled monitor.readout readout-unmeasured.ppm || fail "the readout of silence does not settle"
echo "meter on: the readout shows"

echo 0.5 > level
wait_for changed monitor.readout readout-unmeasured.ppm || fail "the readout did not change while the sine played"
cp now.ppm readout-playing-1.ppm
sleep 1
wait_for changed monitor.readout readout-playing-1.ppm || fail "the readout stood still while the sine played"
echo "sine playing: the readout changes"

# Silence: the short-term loudness falls to –∞ within 3 s; the integrated loudness and the true
# peak stay.
echo 0 > level
sleep 3.5
settled monitor.readout readout-after.ppm || fail "the readout does not settle after the sine"
cmp -s readout-after.ppm readout-unmeasured.ppm && fail "the readout forgot the sine without a click"

xdotool mousemove $(centre monitor.readout) click 1
park_pointer
wait_for same monitor.readout readout-unmeasured.ppm || fail "a click on the readout did not start it over"
echo "click: the readout starts over"

# Waits up to 10 s for the markers' place to show what the snapshot tool paints in REFERENCE.
wait_for_markers() { # wait_for_markers REFERENCE
    for _ in $(seq 50); do
        shoot monitor.markers markers-now.ppm
        $capture compare markers-now.ppm "$1" 0 0 3 > /dev/null && return 0
        sleep 0.2
    done
    return 1
}

choose_setting "Delta (hear what is taken off)"
wait_for_markers delta-markers.ppm || fail "the DELTA marker is not lit as the snapshot tool paints it"
choose_setting "Delta (hear what is taken off)"
wait_for same monitor.markers markers-off.ppm || fail "the DELTA marker did not go with Delta switched off"
echo "delta: the marker comes and goes"

choose_setting "Match loudness"
wait_for_markers match-markers.ppm || fail "the MATCH marker is not lit at 0 dB as the snapshot tool paints it"
echo 0.5 > level
wait_for changed monitor.markers markers-now.ppm || fail "the MATCH marker's gain did not follow the sine"
echo 0 > level
choose_setting "Match loudness"
wait_for same monitor.markers markers-off.ppm || fail "the MATCH marker did not go with Match loudness switched off"
echo "match: the marker shows the gain in force, and goes"

if [ -n "$wine_prefix" ]; then
    # Forced, as in real_window_test.sh: closing cleanly is what
    # windows_standalone_opens_and_quits_cleanly checks.
    "${emulator[@]}" taskkill /F /IM "$(basename "$app")" > /dev/null 2>&1
else
    kill -TERM "$pid"
fi
wait "$pid"
pid=
[ -n "$wine_prefix" ] && WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -w
echo "PASS: the monitor display follows the menu, the input and a click"
