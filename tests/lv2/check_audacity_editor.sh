#!/usr/bin/env bash
# Ostrel's own editor in Audacity's effect dialog, driven by the X server's own input (xdotool) on
# the current X display. With a short stereo float WAV far beyond full scale imported and selected,
# the Effect menu opens the dialog from the keyboard. The editor's window must be inside the
# dialog at the editor's size and show, inside the panel's bounds, what the snapshot tool paints for
# the defaults. A click on HARD must light HARD there; a click on Apply must apply that setting:
# the exported 32-bit float WAV, shifted by the latency the renderer reports, must equal the
# renderer's with mode=hard. Reopened, the dialog must show HARD again (Audacity sends the port's
# value back), close on Escape without applying anything. Opened once more, a factory preset chosen
# from Audacity's own preset menu must be named in the editor's preset button, unmodified, with its
# values on the panel; Escape closes it, and Audacity must then quit cleanly.
# A picture that does not match leaves the reference, the screen and their differences side by side
# in FAILURE_DIR.
#   check_audacity_editor.sh FAILURE_DIR AUDACITY RENDERER COMPARE SNAPSHOT URI BUNDLE_PARENT_FOLDER
set -u
# The steps run in a scratch folder: paths given relative to this one keep working there.
failure_dir=$(realpath -m "$1") audacity=$2 renderer=$(realpath "$3") compare=$(realpath "$4")
snapshot=$(realpath "$5") uri=$6 lv2_path=$(realpath "$7")
capture="python3 $(cd "$(dirname "$0")" && pwd)/../standalone/panel_capture.py"
# shellcheck source=audacity_lib.sh
. "$(dirname "$0")/audacity_lib.sh"
cd "$work" || fail "no scratch folder"
mkdir -p "$failure_dir"
rm -f "$failure_dir"/*.png

write_clipping_wav in.wav

# The snapshot tool's editor: its size, where its controls are ("X Y W H NAME" lines, relative to
# the editor's top-left corner), and its panel for the defaults and with mode Hard.
run_snapshot() { HOME=$work/home "$snapshot" "$@"; }
editor_size=$(run_snapshot --editor editor.png | sed -n 's/.*, editor \([0-9]*\) x \([0-9]*\))$/\1x\2/p')
[ -n "$editor_size" ] || fail "the snapshot tool paints no editor"
run_snapshot --editor --layout > layout || fail "the snapshot tool gives no layout"
box() { # box NAME: "X Y W H" of a control
    awk -v name="$1" '$5 == name { print $1, $2, $3, $4; found = 1; exit } END { exit !found }' layout ||
        fail "no $1 in the layout"
}
read -r panel_x panel_y panel_w panel_h <<< "$(box panel)"
run_snapshot --size "${panel_w}x${panel_h}" defaults.png > /dev/null || fail "the snapshot tool paints no panel"
run_snapshot --size "${panel_w}x${panel_h}" --set mode=1 hard.png > /dev/null ||
    fail "the snapshot tool paints no panel with mode Hard"
for picture in defaults hard; do
    $capture ppm "$picture.png" "$picture.ppm" || fail "no reference picture $picture.ppm"
done

# Each factory preset in the editor: its preset button, named and unmodified, and its panel.
factory_presets=("Punchy Drums" "Loud Mix Bus" "Snare Forward" "Clipper Glue" "Warm Masters" "Parallel Smash"
    "Vocal Peak Tame" "808 Grip" "Aggro Guitars" "Clean Loudness")
read -r button_x button_y button_w button_h <<< "$(box presetButton)"
for preset in "${factory_presets[@]}"; do
    run_snapshot --editor --preset "$preset" "editor-$preset.png" > /dev/null ||
        fail "the snapshot tool paints no editor for $preset"
    convert "editor-$preset.png" -crop "${button_w}x${button_h}+${button_x}+${button_y}" +repage "button-$preset.png" &&
        convert "editor-$preset.png" -crop "${panel_w}x${panel_h}+${panel_x}+${panel_y}" +repage "panel-$preset.png" ||
        fail "cannot cut the editor's picture for $preset"
    for picture in "button-$preset" "panel-$preset"; do
        $capture ppm "$picture.png" "$picture.ppm" || fail "no reference picture $picture.ppm"
    done
done

audacity_scan "$audacity" "$lv2_path" "$uri"
audacity_start "$audacity" "$lv2_path"
audacity_command "Import2: Filename=\"$work/in.wav\""
audacity_command "SelectAll:"

# Ostrel's item in the Effect menu, counted from the menu's end: the menu opens with nothing
# chosen, and Up then chooses its last item. Separators take no key presses.
audacity_command "GetInfo: Type=Menus Format=JSON"
ups=$(audacity_reply_json | python3 -c '
import json, sys
items, in_effect = [], False
for entry in json.load(sys.stdin):
    if entry["depth"] == 0:
        in_effect = entry["label"] == "Effect"
    elif in_effect and entry["depth"] == 1 and entry["label"] != "----":
        items.append(entry.get("id", ""))
ours = [i for i, item in enumerate(items) if item.endswith("_" + sys.argv[1])]
print(len(items) - ours[0] if len(ours) == 1 else "")' "$uri")
[ -n "$ups" ] || fail "Ostrel is not in the Effect menu once"

# Audacity's windows by title (the project's is its file's name), shown ones only.
window_of() { xdotool search --all --onlyvisible --pid "$audacity_pid" --name "^$1\$" 2> /dev/null | head -n 1; }
wait_for_window() { # wait_for_window TITLE: sets `window`, up to 30 s
    for _ in $(seq 150); do
        window=$(window_of "$1")
        [ -n "$window" ] && return 0
        kill -0 "$audacity_pid" 2> /dev/null || fail "Audacity ended while its \"$1\" window was awaited"
        sleep 0.2
    done
    fail "no \"$1\" window within 30 s"
}
wait_for_no_window() { # wait_for_no_window TITLE WHAT: up to 30 s
    for _ in $(seq 150); do
        [ -z "$(window_of "$1")" ] && return 0
        kill -0 "$audacity_pid" 2> /dev/null || fail "Audacity ended after $2"
        sleep 0.2
    done
    fail "the \"$1\" window did not close after $2"
}
shown_windows() { xdotool search --all --onlyvisible --pid "$audacity_pid" --name . 2> /dev/null | wc -l; }
geometry_of() { # geometry_of WINDOW: "X Y W H" on screen
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                             /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}

# Opens the dialog as a user does: the Effect menu (Alt+C), Up to Ostrel's item, Return. Then finds
# the editor: a window inside the dialog at the editor's size, shown. Sets dialog_* and editor_x,
# editor_y (the editor's corner on screen).
open_dialog() {
    wait_for_window in
    xdotool windowfocus --sync "$window" || fail "the project's window takes no keyboard focus"
    local before
    before=$(shown_windows)
    xdotool key alt+c
    for _ in $(seq 50); do
        [ "$(shown_windows)" -gt "$before" ] && break
        sleep 0.1
    done
    [ "$(shown_windows)" -gt "$before" ] || fail "Alt+C opened no Effect menu"
    for _ in $(seq "$ups"); do xdotool key Up; done
    xdotool key Return
    wait_for_window Ostrel
    dialog=$window
    read -r dialog_x dialog_y dialog_w dialog_h <<< "$(geometry_of "$dialog")"
    local editor=
    for _ in $(seq 50); do
        editor=$(xwininfo -id "$dialog" -tree | awk -v size="$editor_size" '
            $1 ~ /^0x/ { for (i = 2; i < NF; ++i) if (index ($i, size "+") == 1) { print $1; exit } }')
        [ -n "$editor" ] && xwininfo -id "$editor" | grep -q 'Map State: IsViewable' && break
        editor=
        sleep 0.2
    done
    [ -n "$editor" ] || fail "the dialog (${dialog_w}x${dialog_h}) holds no shown window at the editor's size $editor_size: \
$(xwininfo -id "$dialog" -tree | grep -o '[0-9]*x[0-9]*+[-0-9]*+[-0-9]*  ' | paste -sd ' ')"
    read -r editor_x editor_y _ <<< "$(geometry_of "$editor")"
    echo "dialog ${dialog_w}x${dialog_h}+$dialog_x+$dialog_y, editor window $editor at +$editor_x+$editor_y"
}

# The panel on screen must show what REFERENCE shows. The screen is given about 5 s; the pointer
# rests on the panel's bottom-left corner, where it lights nothing. A repaint of part of the panel
# can leave the edges of its shapes a few levels off the snapshot tool's single paint (as in the
# Standalone's window); anything else, such as a lit segment (over 100 levels), fails. A step that
# moves every control at once is allowed a little more on those edges.
expect_panel() { # expect_panel REFERENCE STEP [TOLERANCE]
    xdotool mousemove $((editor_x + panel_x + 2)) $((editor_y + panel_y + panel_h - 3))
    local attempt side_by_side result
    for attempt in $(seq 10); do
        sleep 0.5
        import -window root -depth 8 screen.ppm || fail "no screenshot"
        side_by_side=
        [ "$attempt" -eq 10 ] && side_by_side=$failure_dir/$2.png
        result=$($capture compare screen.ppm "$1" $((editor_x + panel_x)) $((editor_y + panel_y)) "${3:-3}" ${side_by_side:+"$side_by_side"}) &&
            { echo "$2: $result"; return 0; }
    done
    fail "$2: $result (reference, screen and differing pixels: $failure_dir/$2.png)"
}

open_dialog
expect_panel defaults.ppm editor-opened
read -r x y w h <<< "$(box mode.HARD)"
xdotool mousemove $((editor_x + x + w / 2)) $((editor_y + y + h / 2)) click 1
expect_panel hard.ppm hard-clicked

# Apply is the last button of the bar above the editor (Audacity 3.2's dialog has no OK button).
xdotool mousemove $((dialog_x + dialog_w - 48)) $(((dialog_y + editor_y) / 2)) click 1
wait_for_no_window Ostrel "the click on Apply"
audacity_command "Export2: Filename=\"$work/applied.wav\" NumChannels=2"

open_dialog
expect_panel hard.ppm editor-reopened
# Keys go to the window under the pointer when that is inside the focused one: the pointer leaves
# the editor for the empty middle of the bar above it first.
xdotool mousemove $((dialog_x + dialog_w / 2)) $(((dialog_y + editor_y) / 2)) windowfocus --sync "$dialog" key Escape
wait_for_no_window Ostrel "Escape"
audacity_command "Export2: Filename=\"$work/cancelled.wav\" NumChannels=2"

# Audacity's own preset menu: "Presets & settings" (the first button of the bar), its "Factory
# Presets" submenu (the second item that takes the keyboard, with no user presets yet) and one of
# its presets, in the order Audacity lists them, which varies. The editor's preset button must then
# name exactly one factory preset, unmodified, as the snapshot tool paints it for that preset, and
# the panel must show that preset's values. The button's rounded edge may be a few levels off the
# snapshot tool's, as the panel's edges may be; another name differs by far more.
open_dialog
xdotool mousemove $((dialog_x + 60)) $(((dialog_y + editor_y) / 2)) click 1
sleep 1
xdotool key Down Down Right Down Down Down Down Return
named=
for _ in $(seq 10); do
    sleep 0.5
    import -window root -depth 8 screen.ppm || fail "no screenshot"
    for preset in "${factory_presets[@]}"; do
        $capture compare screen.ppm "button-$preset.ppm" $((editor_x + button_x)) $((editor_y + button_y)) 8 \
            > /dev/null && named=$preset
    done
    [ -n "$named" ] && break
done
if [ -z "$named" ]; then
    convert screen.ppm "$failure_dir/factory-preset.png"
    fail "after a factory preset from Audacity's menu the editor names none, unmodified (screen: $failure_dir/factory-preset.png)"
fi
echo "Audacity's factory preset menu: the editor names \"$named\""
expect_panel "panel-$named.ppm" factory-preset 8
xdotool mousemove $((dialog_x + dialog_w / 2)) $(((dialog_y + editor_y) / 2)) windowfocus --sync "$dialog" key Escape
wait_for_no_window Ostrel "Escape after a factory preset"

audacity_command "SelectAll:"
audacity_command "RemoveTracks:"
audacity_quit

failures=0
for output in applied.wav cancelled.wav; do
    if result=$(compare_with_renderer "$renderer" "$compare" in.wav "$output" --set mode=hard 2>&1); then
        echo "$output: $result"
    else
        echo "FAIL: $output against the renderer with mode=hard: $result"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
