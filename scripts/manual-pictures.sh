#!/usr/bin/env bash
# Makes the pictures of docs/manual.md again from the code, and its example report: the clipper
# curves, the signal flow and the test tone's spectrum through Classic and Clean clipping, the control panel (also the README's), the editor with the preset
# menu and with the settings menu open and the menu bar with the loudness meter on (under a virtual
# X display), and a render of the demo loop through "Punchy Drums",
# which replaces the report between the example-report markers of the manual.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh ostrel-snapshot ostrel_render

snapshot=$PWD/build/tools/ostrel-snapshot/ostrel-snapshot
renderer=$PWD/build/tools/ostrel-render/ostrel_render_artefacts/Release/ostrel-render

# The tools create Ostrel's per-user folders; they get a home folder of their own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work

mkdir -p docs/manual
"$snapshot" --curves docs/manual/clipper-curves.png
"$snapshot" --signal-flow docs/manual/signal-flow.png
"$snapshot" --clean-spectrum docs/manual/clean-clipping-spectrum.png
"$snapshot" --meters 0.72,0.68,0.86,0.83,0.35 docs/control-panel.png
xvfb-run -a -s "-screen 0 1920x1080x24" "$snapshot" --editor --open menu docs/manual/preset-menu.png
xvfb-run -a -s "-screen 0 1920x1080x24" "$snapshot" --editor --open settings docs/manual/settings-menu.png
xvfb-run -a -s "-screen 0 1920x1080x24" "$snapshot" --editor --menu-bar --preset "Punchy Drums" --meter \
    docs/manual/loudness-meter.png

# The report names its output by its full path; the temporary folder is left out, as the manual says.
(cd "$work" && "$renderer" --preset "Punchy Drums" -o demo.wav) | sed "s|$work/||" > "$work/report"
awk -v report="$work/report" '
    /^<!-- \/example-report -->$/ { skipping = 0 }
    !skipping { print }
    /^<!-- example-report -->$/ {
        print "```"
        while ((getline line < report) > 0) print line
        print "```"
        skipping = 1
    }' docs/manual.md > "$work/manual.md"
cp "$work/manual.md" docs/manual.md
echo "Updated docs/manual.md and its pictures"
