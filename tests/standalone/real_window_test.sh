#!/usr/bin/env bash
# The Standalone application in a real window on the current X display (1920 x 1080), driven by the
# X server's own input (xdotool): after each step a screenshot of the screen (ImageMagick's import)
# must show, inside the control panel's bounds, exactly what the snapshot tool paints for the same
# settings. The steps: the start-up state (PUNCH and 4X lit), a click on HARD, a drag on SHAPE, a
# value typed into the CEILING readout, a factory preset chosen from the preset menu, and the power
# button. Each step is given a few seconds to reach the screen; when it does not, the reference,
# the screen's panel and a map of the differing pixels are saved side by side in FAILURE_DIR.
#
# The same script runs the Windows programs under Wine (EMULATOR is the build's wine-run.sh with its
# build folder; WINE_PREFIX is that build's prefix, whose saved Standalone settings are removed
# first so that the application starts in its default state).
#
#   real_window_test.sh FAILURE_DIR -- SNAPSHOT APPLICATION
#   real_window_test.sh FAILURE_DIR --wine-prefix WINE_PREFIX EMULATOR... -- SNAPSHOT APPLICATION
set -u
# shellcheck source=real_window_lib.sh
. "$(dirname "$0")/real_window_lib.sh"

# The steps, and for each the snapshot tool's options for the state it leaves (they add up).
steps=(startup hard shape typed preset power)
settings_after() {
    case $1 in
        startup) options=() ;;
        hard) options=(--set mode=1) ;;
        shape) options=(--set mode=1 --set shape=64) ;;
        typed) options=(--set mode=1 --set shape=64 --set ceiling=-3) ;;
        preset) options=(--preset "Punchy Drums") ;;
        power) options=(--preset "Punchy Drums" --bypassed) ;;
    esac
}
for step in "${steps[@]}"; do
    settings_after "$step"
    run_snapshot --size "${panel_w}x${panel_h}" "${options[@]}" "reference-$step.png" > /dev/null ||
        fail "the snapshot tool painted no reference for $step"
    $capture ppm "reference-$step.png" "reference-$step.ppm"
done

# The window repaints what changed, area by area, and the edges of shapes drawn in such a part can
# come out a few levels lighter or darker than in the snapshot tool's single paint of the whole
# panel (measured on Linux: 22 to 98 edge pixels per step, by at most 3). Any other difference,
# such as a segment lit or not (over 100 levels), a knob or a readout elsewhere, fails.
tolerance=3

if [ -n "$wine_prefix" ]; then
    start_wine
    rm -f "$wine_prefix"/drive_c/users/*/AppData/Roaming/Ostrel/Ostrel.settings
    "${emulator[@]}" "$app" > stdout 2> stderr &
else
    : > asound.conf # no audio device, and no JACK server either: the application runs without sound
    HOME=$work/home ALSA_CONFIG_PATH=$work/asound.conf JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=ostrel-test-absent \
        "$app" > stdout 2> stderr &
fi
pid=$!
find_window
locate_panel reference-startup.ppm
echo "window $window_geometry, panel ${panel_w}x${panel_h} at $screen_x,$screen_y"

do_step() {
    case $1 in
        startup) ;;
        hard)
            xdotool mousemove $(centre mode.HARD) click 1
            ;;
        shape)
            # 60 pixels upwards: the knobs move across their range in 250 pixels of drag.
            read -r x y <<< "$(centre knob.shape)"
            xdotool mousemove "$x" "$y" mousedown 1
            for dy in 10 20 30 40 50 60; do
                sleep 0.05
                xdotool mousemove "$x" $((y - dy))
            done
            sleep 0.05
            xdotool mouseup 1
            ;;
        typed)
            # Keys typed before the text editor shows are lost, and a loaded machine under Wine
            # has taken longer than a fixed pause: wait until the readout looks different.
            read -r x y w h <<< "$(box readout.ceiling)"
            readout="${w}x${h}+$((editor_x + x))+$((editor_y + y))"
            xdotool mousemove $(centre readout.ceiling)
            sleep 0.3
            import -window root -crop "$readout" -depth 8 readout-before.ppm
            xdotool click --repeat 2 --delay 100 1
            for _ in $(seq 50); do
                sleep 0.1
                import -window root -crop "$readout" -depth 8 readout-now.ppm
                cmp -s readout-before.ppm readout-now.ppm || break
            done
            cmp -s readout-before.ppm readout-now.ppm && fail "the CEILING readout's text editor did not open"
            xdotool key --delay 50 ctrl+a
            xdotool type --delay 50 -- "-3"
            xdotool key --delay 50 Return
            ;;
        preset)
            choose_from_menu presetButton "menu.Punchy Drums" "preset menu"
            ;;
        power)
            xdotool mousemove $(centre power) click 1
            ;;
    esac
}

mkdir -p "$failure_dir"
failures=0
for step in "${steps[@]}"; do
    do_step "$step"
    sleep 0.2
    park_pointer
    # The step has about 5 s to reach the screen; the last look saves the images when it has not.
    rm -f "$failure_dir/$step.png"
    for attempt in $(seq 10); do
        import -window root -depth 8 screen.ppm
        side_by_side=
        [ "$attempt" -eq 10 ] && side_by_side=$failure_dir/$step.png
        result=$($capture compare screen.ppm "reference-$step.ppm" "$screen_x" "$screen_y" $tolerance \
            $side_by_side) && break
        sleep 0.3
    done
    if [ -f "$failure_dir/$step.png" ]; then
        failures=$((failures + 1))
        result="$result (reference, screen and differing pixels: $failure_dir/$step.png)"
    fi
    echo "$step: $result"
done

close_application

[ "$failures" -eq 0 ] || fail "$failures of ${#steps[@]} steps did not show what the snapshot tool paints"
echo "PASS: every step shows in the window what the snapshot tool paints"
