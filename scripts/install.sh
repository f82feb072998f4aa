#!/usr/bin/env bash
# Sets up the machine, builds Ostrel and installs it for the current user, without root:
# the VST3 bundle into ~/.vst3, the LV2 bundle into ~/.lv2, the Standalone application into
# ~/.local/bin/ostrel and the renderer into ~/.local/bin/ostrel-render, with its manual page in
# ~/.local/share/man/man1. It builds only what it installs. scripts/uninstall.sh removes them again.
# Then it renders the built-in demo loop through a factory preset, the classic way and the clean way
# with the true-peak ceiling, and prints the loudness and true peak of each.
# It installs only the Debian packages that building needs (scripts/setup.sh without --tests).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# Only what is installed below: the plug-in formats (Ostrel_All) and the renderer, configured
# without the tests and benchmarks, whose packages it does not install.
scripts/build.sh --preset install Ostrel_All ostrel_render

artefacts=build/Ostrel_artefacts/Release

install_bundle() { # install_bundle BUNDLE FOLDER: replaces FOLDER's copy of BUNDLE
    mkdir -p "$2"
    rm -rf "${2:?}/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "Installed $2/$(basename "$1")"
}

install_bundle "$artefacts/VST3/Ostrel.vst3" "$HOME/.vst3"

if [ -d "$artefacts/LV2/Ostrel.lv2" ]; then
    install_bundle "$artefacts/LV2/Ostrel.lv2" "$HOME/.lv2"
fi

if [ -x "$artefacts/Standalone/Ostrel" ]; then
    install -D -m 755 "$artefacts/Standalone/Ostrel" "$HOME/.local/bin/ostrel"
    echo "Installed $HOME/.local/bin/ostrel"
fi

renderer=build/tools/ostrel-render/ostrel_render_artefacts/Release/ostrel-render
install -D -m 755 "$renderer" "$HOME/.local/bin/ostrel-render"
echo "Installed $HOME/.local/bin/ostrel-render"
# man finds pages in ~/.local/share/man through the ~/.local/bin on PATH; the page carries the
# version that configuring the build wrote into it.
mkdir -p "$HOME/.local/share/man/man1"
gzip -9 -n -c build/package-files/ostrel-render.1 > "$HOME/.local/share/man/man1/ostrel-render.1.gz"
echo "Installed $HOME/.local/share/man/man1/ostrel-render.1.gz"

case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "Add $HOME/.local/bin to PATH to run ostrel and ostrel-render by name." ;;
esac

# Show the effect working: the demo loop through "Punchy Drums", Classic, then Clean with the
# true-peak ceiling; from each report, the output's loudness and true peak.
mkdir -p build/renders
summary() { # summary LABEL REPORT: the output column of two of the report's rows
    awk -v label="$1" '
        /^  Integrated \(LUFS\)/ { loudness = $NF }
        /^  True peak \(dBTP\)/ { peak = $NF }
        END { printf "  %-36s %6.2f LUFS %+6.2f dBTP\n", label, loudness, peak }' <<< "$2"
}
classic=$("$renderer" -y --preset "Punchy Drums" -o build/renders/demo-punchy-drums.wav)
clean=$("$renderer" -y --preset "Punchy Drums" --clean --true-peak -o build/renders/demo-punchy-drums-clean.wav)
echo
echo "The demo loop through \"Punchy Drums\" (ceiling -1 dB), renders in build/renders:"
summary "Classic clipping" "$classic"
summary "Clean clipping, true-peak ceiling" "$clean"
echo "Clean clipping holds the ceiling between the samples too and does not alias: choose it in the"
echo "gear menu (Clipping, Ceiling) or with ostrel-render --clean --true-peak."
