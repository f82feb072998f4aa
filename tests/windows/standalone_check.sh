#!/bin/sh
# Starts the Windows Standalone application under Wine on the current X display (1920 x 1080), then
# checks that its window appears with the editor, that it reports a missing audio device (Wine here
# has no sound), and that a request to close, as Windows sends one (WM_CLOSE, from taskkill without
# /F), ends it with exit status 0 and its state saved in the per-user application data folder.
# With CLOSE_HIDDEN (tests/windows/close_hidden_windows.cpp), the application's hidden windows are
# sent WM_CLOSE first, as taskkill may reach them before the main window.
# usage: standalone_check.sh BUILD_DIR XWININFO EMULATOR... -- APPLICATION [CLOSE_HIDDEN]
# BUILD_DIR is the Windows build whose Wine prefix (BUILD_DIR/wineprefix) the emulator uses.
set -u
build_dir=$1 xwininfo=$2
shift 2
emulator=""
while [ "$1" != "--" ]; do
    emulator="$emulator $1"
    shift
done
app=$2
close_hidden=${3:-}

work=$(mktemp -d)
pid=
cleanup() {
    # The emulator's shell is not the Windows process: end that through Wine.
    if [ -n "$pid" ]; then
        $emulator taskkill /F /IM Ostrel.exe >/dev/null 2>&1
        kill -KILL "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- application's stderr:"
    cat "$work/stderr" 2>/dev/null
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run the tests under xvfb-run)"
"$xwininfo" -root | grep -q 'geometry 1920x1080+0+0' || fail "the display is not 1920x1080 (run under xvfb-run -s \"-screen 0 1920x1080x24\")"

# The emulator makes the prefix on first use; the settings file must be written by this run. A
# start right after the previous test's Wine ended has once failed at once: try a few times.
started=
for _ in 1 2 3 4 5; do
    $emulator cmd /c exit 0 && started=yes && break
    sleep 1
done
[ -n "$started" ] || fail "Wine does not start"
settings_dirs=$(echo "$build_dir"/wineprefix/drive_c/users/*/AppData/Roaming)
settings=$settings_dirs/Ostrel/Ostrel.settings
[ -d "$settings_dirs" ] || fail "no per-user application data folder in the Wine prefix ($settings_dirs)"
rm -f "$settings"

$emulator "$app" > "$work/stdout" 2> "$work/stderr" &
pid=$!

# The top-level window carries the application's name as its title. Wine makes and drops a few
# windows of that name while the application starts; the one that stays shown is the one.
tries=0
while :; do
    kill -0 "$pid" 2>/dev/null || fail "the application ended before showing its window"
    [ "$tries" -lt 300 ] || fail "no window shown within 60 s"
    for window in $("$xwininfo" -root -children 2>/dev/null | awk '/"Ostrel/ { print $1 }'); do
        if "$xwininfo" -id "$window" > "$work/window" 2>/dev/null && grep -q 'Map State: IsViewable' "$work/window"; then
            break 2
        fi
    done
    tries=$((tries + 1))
    sleep 0.2
done
cat "$work/window"
width=$(awk '/^ *Width:/ { print $2 }' "$work/window")
height=$(awk '/^ *Height:/ { print $2 }' "$work/window")

# On the test display the editor opens at 1215 x 810; the window adds its title bar, borders and
# the framework's muted-input notice, well under 100 pixels.
decoration() { # decoration WINDOW_SIZE EDITOR_SIZE: true when the difference is a window's frame
    [ $(($1 - $2)) -ge 0 ] && [ $(($1 - $2)) -lt 100 ]
}
decoration "$width" 1215 && decoration "$height" 810 || fail "the window is ${width}x${height}: the editor (1215x810) is not in it"

grep -q '"Ostrel (no audio device)"' "$work/window" || fail "the window title does not say that there is no audio device"
grep -q 'No audio device could be opened' "$work/stderr" || fail "nothing on stderr says that there is no audio device"

if [ -n "$close_hidden" ]; then
    $emulator "$close_hidden" Ostrel > "$work/close_hidden" 2>&1 || fail "$(cat "$work/close_hidden")"
    cat "$work/close_hidden"
    # Let the application handle those first.
    sleep 1
fi

$emulator taskkill /IM Ostrel.exe > "$work/taskkill" 2>&1 || fail "taskkill failed: $(cat "$work/taskkill")"
tries=0
while kill -0 "$pid" 2>/dev/null; do
    [ "$tries" -lt 150 ] || fail "still running 30 s after the request to close"
    tries=$((tries + 1))
    sleep 0.2
done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after the request to close"

# Wine's own processes (its server, services and desktop) hold the test's output open until they
# end; wait for them, so the next run starts on a fresh server bound to its own display.
WINEPREFIX=$build_dir/wineprefix /usr/lib/wine/wineserver -w

grep -q 'filterState' "$settings" 2>/dev/null || fail "the plug-in state was not saved in $settings on quitting"
echo "PASS: window ${width}x${height}, clean exit on WM_CLOSE, state saved in $settings"
