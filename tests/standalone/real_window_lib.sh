# What the Standalone's real-window tests share, sourced by them: their arguments, the scratch
# folder and its cleanup, the snapshot tool and its layout, starting the application (under Wine
# too), finding its window and the panel in it, the pointer and the popup menus.
#
#   TEST FAILURE_DIR -- SNAPSHOT APPLICATION
#   TEST FAILURE_DIR --wine-prefix WINE_PREFIX EMULATOR... -- SNAPSHOT APPLICATION
#
# EMULATOR is the Windows build's wine-run.sh with its build folder, WINE_PREFIX that build's prefix.
# A test may define on_cleanup (run on exit) and on_failure (run by fail before it exits).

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
[ $# -eq 3 ] || { echo "usage: $(basename "$0") FAILURE_DIR [--wine-prefix WINE_PREFIX EMULATOR...] -- SNAPSHOT APPLICATION"; exit 2; }
# The steps run in a scratch folder: paths given relative to this one keep working there.
snapshot=$(realpath "$2") app=$(realpath "$3")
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
    declare -F on_cleanup > /dev/null && on_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    declare -F on_failure > /dev/null && on_failure
    [ -f "$work/stderr" ] && { echo "--- application's stderr:"; cat "$work/stderr"; }
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run the tests under xvfb-run)"
xwininfo -root | grep -q 'geometry 1920x1080+0+0' ||
    fail "the display is not 1920x1080 (run under xvfb-run -s \"-screen 0 1920x1080x24\")"
mkdir -p "$work/home/.config"
cd "$work" || fail "no scratch folder"

# The snapshot tool, with the presets and preferences out of the real home folder (the emulator
# gives the Windows programs a scratch one).
run_snapshot() { HOME=$work/home "${emulator[@]}" "$snapshot" "$@"; }

# Where the controls are, relative to the editor's top-left corner ("X Y W H NAME" lines).
# (Windows programs end their lines with CR LF.)
run_snapshot --editor --layout > layout || fail "the snapshot tool gives no layout"
tr -d '\r' < layout > layout.unix && mv layout.unix layout
box() { # box NAME: "X Y W H" of a control
    awk -v name="$1" '{ n = $5; for (i = 6; i <= NF; ++i) n = n " " $i } n == name { print $1, $2, $3, $4; found = 1; exit }
                      END { exit !found }' layout || fail "no $1 in the layout"
}
read -r panel_x panel_y panel_w panel_h <<< "$(box panel)"

# Makes sure Wine starts: the emulator makes the prefix on first use, and a start right after the
# previous test's Wine ended has once failed at once, so it tries a few times.
start_wine() {
    for _ in 1 2 3 4 5; do
        "${emulator[@]}" cmd /c exit 0 && return 0
        sleep 1
    done
    fail "Wine does not start"
}

# Waits for the application's window and sets window_geometry ("X Y W H"). The top-level window
# carries the application's name as its title. Wine makes and drops a few windows of that name
# while the application starts; the one that stays shown, at a size that holds the editor, is the one.
find_window() {
    window_geometry=
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || fail "the application ended before showing its window"
        for w in $(xwininfo -root -children 2>/dev/null | awk '/"Ostrel/ { print $1 }'); do
            if xwininfo -id "$w" > window 2>/dev/null && grep -q 'Map State: IsViewable' window; then
                window_geometry=$(awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                                       /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }' window)
                read -r _ _ w h <<< "$window_geometry"
                [ "$w" -ge "$panel_w" ] && [ "$h" -ge $((panel_y + panel_h)) ] && return 0
                window_geometry=
            fi
        done
        sleep 0.2
    done
    fail "no window that holds the editor shown within 60 s"
}

# Finds the panel on screen by the parts of it that no state changes, as the picture REFERENCE
# shows them, and sets screen_x, screen_y (the panel's corner) and editor_x, editor_y.
locate_panel() { # locate_panel REFERENCE
    local found=
    for _ in $(seq 20); do
        import -window root -depth 8 screen.ppm
        # shellcheck disable=SC2086
        found=$($capture locate screen.ppm "$1" $window_geometry) && break
        found=
        sleep 0.5
    done
    [ -n "$found" ] || fail "the panel is not in the window ($window_geometry)"
    read -r screen_x screen_y <<< "$found"
    editor_x=$((screen_x - panel_x)) editor_y=$((screen_y - panel_y))
}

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

# Opens a popup menu with a click on BUTTON and chooses ITEM from it. The menu is a window of its
# own: it must have opened before its item is clicked, and closed before the screen is compared.
choose_from_menu() { # choose_from_menu BUTTON ITEM WHAT
    local before
    before=$(visible_windows)
    xdotool mousemove $(centre "$1") click 1
    wait_for_visible_windows -gt "$before" || fail "the $3 did not open"
    xdotool mousemove $(centre "$2")
    sleep 0.3
    xdotool click 1
    wait_for_visible_windows -eq "$before" || fail "the $3 did not close"
}

# Ends the application. Forced under Wine: Ostrel.exe once did not end for minutes after a request
# to close (cause not found); closing cleanly is windows_standalone_opens_and_quits_cleanly's
# business.
close_application() {
    if [ -n "$wine_prefix" ]; then
        "${emulator[@]}" taskkill /F /IM "$(basename "$app")" > /dev/null 2>&1
    else
        kill -TERM "$pid"
    fi
    wait "$pid"
    pid=
    [ -n "$wine_prefix" ] && WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -w
}
