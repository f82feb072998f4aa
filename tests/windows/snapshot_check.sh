#!/bin/sh
# The Windows snapshot tool, run under the given emulator (Wine), must draw the same pixels as the
# Linux snapshot tool in every case below: the panel's text comes from the embedded font, so
# nothing may depend on the system's fonts or drawing. PNG files are compared by their decoded
# pixels (tests/windows/png_diff.py). Needs an X display of 1920 x 1080, as the editor's size
# follows the display's (run under xvfb-run -s "-screen 0 1920x1080x24").
#   snapshot_check.sh EMULATOR... -- WINDOWS_SNAPSHOT LINUX_SNAPSHOT
# Exits 77 (skipped) when the Linux tool has not been built.
set -eu

emulator=""
while [ "$1" != "--" ]; do
    emulator="$emulator $1"
    shift
done
windows=$2
linux=$3
diff=$(dirname "$0")/png_diff.py

if [ ! -x "$linux" ]; then
    echo "SKIPPED: no Linux snapshot tool at $linux (build it with scripts/build.sh ostrel-snapshot," \
        "or point OSTREL_LINUX_BUILD_DIR at a Linux build)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The Linux tool's presets and preferences stay out of the real home folder (the emulator gives
# the Windows tool a scratch one).
mkdir home

failures=0

# check NAME OPTION...: one snapshot by each tool with the same options.
check() {
    name=$1
    shift
    HOME=$work/home "$linux" "$@" "linux-$name.png" >/dev/null
    $emulator "$windows" "$@" "windows-$name.png" >/dev/null

    if result=$(python3 "$diff" "linux-$name.png" "windows-$name.png"); then
        echo "$name: $result"
    else
        echo "$name: $result"
        failures=$((failures + 1))
    fi
}

check meters --meters 0.72,0.68,0.86,0.83,0.35
check bypassed --bypassed
check punchy-small --size 800x480 --preset "Punchy Drums"
check curves --curves
check signal-flow --signal-flow
# The editor alone. Not with its menu or a dialog open: the Windows framework gives those windows
# drop shadows always, the Linux one only under a compositing window manager, which Xvfb lacks.
check editor --editor
# The editor with the loudness meter having read the demo loop, and the menu bar with the DELTA and
# the MATCH marker lit.
check editor-meter --editor --meter
check menu-bar-delta --editor --delta --menu-bar
check menu-bar-match --editor --match --menu-bar

[ $failures -eq 0 ]
