#!/usr/bin/env bash
# Debian's jalv.gtk3 shows Ostrel's editor through each of the bundle's two UIs: the GTK 3 UI,
# which it embeds itself, and the X11 UI, which it embeds through suil. jalv loads the factory
# preset "Punchy Drums" as a host does, through the control ports; the editor then shows exactly
# what the snapshot tool paints for that preset, its name included. jalv runs on a JACK server of
# its own with the dummy driver, under the test run's X display.
# usage: check_jalv_editor.sh JALV_GTK3 JACKD JACK_WAIT XREFRESH SNAPSHOT URI BUNDLE_PARENT_FOLDER
set -u
jalv=$1 jackd=$2 jack_wait=$3 xrefresh=$4 snapshot=$5 uri=$6
export LV2_PATH=$7

work=$(mktemp -d)
export HOME=$work/home
mkdir -p "$HOME"
export JACK_DEFAULT_SERVER=ostrel-test-$$
jackd_pid= jalv_pid=

stop() { # stop PID: ends a process started here, if it still runs
    [ -n "$1" ] && kill "$1" 2> /dev/null && wait "$1" 2> /dev/null
}
cleanup() {
    stop "$jalv_pid"
    stop "$jackd_pid"
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log") (last lines):"; tail -n 20 "$log"; }
    done
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run the tests under xvfb-run)"

"$snapshot" --editor --preset "Punchy Drums" "$work/expected.png" > /dev/null || fail "the snapshot tool failed"
size=$(identify -format '%wx%h' "$work/expected.png")

"$jackd" --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
"$jack_wait" -s "$JACK_DEFAULT_SERVER" -w -t 20 > /dev/null 2>&1 || fail "the JACK server did not start"

for ui in Gtk3UI UI; do
    "$jalv" -U "$uri:$ui" -p "$uri:preset:punchy-drums" "$uri" > "$work/jalv-$ui.log" 2>&1 &
    jalv_pid=$!

    # The editor is the window of its size below jalv's window; it paints once it is shown.
    editor=
    for _ in $(seq 100); do
        sleep 0.2
        for top in $(xdotool search --onlyvisible --pid "$jalv_pid" --name "Ostrel" 2> /dev/null); do
            editor=$(xwininfo -tree -id "$top" | awk -v size="$size+" 'index($0, size) { print $1; exit }')
            [ -n "$editor" ] && break
        done
        [ -n "$editor" ] && break
    done
    [ -n "$editor" ] || fail "$ui: no editor of $size in jalv's window"

    # Identical pixels, waited for while the editor finishes painting. A repaint of part of the
    # editor can leave a few edge pixels rounded unlike a whole paint: every other try exposes the
    # whole screen, which makes the editor paint all of itself again.
    differing=
    for try in $(seq 20); do
        sleep 0.2
        [ $((try % 2)) = 0 ] && "$xrefresh"
        sleep 0.2
        import -window "$editor" "$work/shown-$ui.png" 2> /dev/null || continue
        differing=$(compare -metric AE "$work/expected.png" "$work/shown-$ui.png" null: 2>&1)
        [ "$differing" = 0 ] && break
    done
    echo "$ui: the editor in jalv differs from the snapshot in ${differing:-all} pixels"
    [ "$differing" = 0 ] || fail "$ui: the editor does not show the preset as the snapshot tool paints it"

    stop "$jalv_pid"
    jalv_pid=
done
