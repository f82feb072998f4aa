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
writer=
on_cleanup() { [ -n "$writer" ] && kill "$writer" 2>/dev/null; }
on_failure() {
    mkdir -p "$failure_dir"
    cp "$work"/*.ppm "$failure_dir"/ 2>/dev/null
}
# shellcheck source=real_window_lib.sh
. "$(dirname "$0")/real_window_lib.sh"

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
    start_wine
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

find_window
grep -q 'Ostrel (no audio device)' window && fail "the application opened no audio device"

locate_panel panel.png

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

choose_setting() { # choose_setting ITEM: the gear menu's item
    choose_from_menu settingsButton "settings.$1" "gear menu"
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

close_application
echo "PASS: the monitor display follows the menu, the input and a click"
