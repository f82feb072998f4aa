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
failure_dir=$1
shift
wine_prefix=
if [ "$1" = --wine-prefix ]; then
    wine_prefix=$2
    shift 2
fi
emulator=()
while [ "$1" != "--" ]; do
    emulator+=("$1")
    shift
done
# The steps run in a scratch folder: paths given relative to this one keep working there.
snapshot=$(realpath "$2") app=$(realpath "$3") failure_dir=$(realpath -m "$failure_dir")
here=$(cd "$(dirname "$0")" && pwd)
capture="python3 $here/panel_capture.py"

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        # Under Wine the emulator's shell is not the Windows process: end that through Wine.
        [ -n "$wine_prefix" ] && "${emulator[@]}" taskkill /F /IM "$(basename "$app")" >/dev/null 2>&1
        kill -KILL "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$work/stderr" ] && { echo "--- application's stderr:"; cat "$work/stderr"; }
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run the tests under xvfb-run)"
xwininfo -root | grep -q 'geometry 1920x1080+0+0' ||
    fail "the display is not 1920x1080 (run under xvfb-run -s \"-screen 0 1920x1080x24\")"
mkdir "$work/home"
cd "$work"

# The snapshot tool, with the presets and preferences out of the real home folder (the emulator
# gives the Windows programs a scratch one).
run_snapshot() {
    HOME=$work/home "${emulator[@]}" "$snapshot" "$@"
}

# Where the controls are, relative to the editor's top-left corner ("X Y W H NAME" lines).
# (Windows programs end their lines with CR LF.)
run_snapshot --editor --layout > layout || fail "the snapshot tool gives no layout"
tr -d '\r' < layout > layout.unix && mv layout.unix layout
box() { # box NAME: "X Y W H" of a control
    awk -v name="$1" '{ n = $5; for (i = 6; i <= NF; ++i) n = n " " $i } n == name { print $1, $2, $3, $4; found = 1; exit }
                      END { exit !found }' layout || fail "no $1 in the layout"
}
read -r panel_x panel_y panel_w panel_h <<< "$(box panel)"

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
    # A start right after the previous test's Wine ended has once failed at once: try a few times.
    started=
    for _ in 1 2 3 4 5; do
        "${emulator[@]}" cmd /c exit 0 && started=yes && break
        sleep 1
    done
    [ -n "$started" ] || fail "Wine does not start"
    rm -f "$wine_prefix"/drive_c/users/*/AppData/Roaming/Ostrel/Ostrel.settings
    "${emulator[@]}" "$app" > stdout 2> stderr &
else
    : > asound.conf # no audio device, and no JACK server either: the application runs without sound
    HOME=$work/home ALSA_CONFIG_PATH=$work/asound.conf JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=ostrel-test-absent \
        "$app" > stdout 2> stderr &
fi
pid=$!

# The top-level window carries the application's name as its title. Wine makes and drops a few
# windows of that name while the application starts; the one that stays shown, at a size that
# holds the editor, is the one.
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

# The panel's place on screen, found by the parts of it that no state changes; the editor's
# origin follows from it.
panel_on_screen=
for _ in $(seq 20); do
    import -window root -depth 8 screen.ppm
    # shellcheck disable=SC2086
    if panel_on_screen=$($capture locate screen.ppm reference-startup.ppm $window_geometry); then
        break
    fi
    panel_on_screen=
    sleep 0.5
done
[ -n "$panel_on_screen" ] || fail "the panel is not in the window ($window_geometry)"
read -r screen_x screen_y <<< "$panel_on_screen"
editor_x=$((screen_x - panel_x)) editor_y=$((screen_y - panel_y))
echo "window $window_geometry, panel ${panel_w}x${panel_h} at $screen_x,$screen_y"

centre() { # centre NAME: the control's centre on screen
    read -r x y w h <<< "$(box "$1")"
    echo "$((editor_x + x + w / 2)) $((editor_y + y + h / 2))"
}

# The number of top-level windows on the display that are shown.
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

# Puts the pointer where it hovers over nothing: the panel's bottom-left corner. (Under Wine on a
# bare X server the pointer must stay over one of Wine's windows: moved anywhere else, it stays
# where Wine saw it last, over the control just used, which then keeps its hover look.)
park_pointer() { xdotool mousemove $((editor_x + panel_x + 2)) $((editor_y + panel_y + panel_h - 3)); }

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
            # The menu is a window of its own: it must have opened before its item is clicked, and
            # closed before the screen is compared.
            before=$(visible_windows)
            xdotool mousemove $(centre presetButton) click 1
            wait_for_visible_windows -gt "$before" || fail "the preset menu did not open"
            xdotool mousemove $(centre "menu.Punchy Drums")
            sleep 0.3
            xdotool click 1
            wait_for_visible_windows -eq "$before" || fail "the preset menu did not close"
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

if [ -n "$wine_prefix" ]; then
    # Forced: after these steps Ostrel.exe under Wine once did not end for minutes after a request
    # to close (cause not found). Closing cleanly is windows_standalone_opens_and_quits_cleanly's
    # business.
    "${emulator[@]}" taskkill /F /IM "$(basename "$app")" > /dev/null 2>&1
else
    kill -TERM "$pid"
fi
wait "$pid"
pid=
[ -n "$wine_prefix" ] && WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -w

[ "$failures" -eq 0 ] || fail "$failures of ${#steps[@]} steps did not show what the snapshot tool paints"
echo "PASS: every step shows in the window what the snapshot tool paints"
