#!/bin/sh
# The Windows VST3 bundle, hosted by the Windows renderer, must render exactly what the renderer's
# built-in processor renders, in every case below. Both run under the given emulator (Wine).
#   render_bundle_check.sh EMULATOR... -- RENDERER BUNDLE
set -eu

emulator=""
while [ "$1" != "--" ]; do
    emulator="$emulator $1"
    shift
done
renderer=$2
bundle=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0

# check NAME OPTION...: renders the demo loop both ways with the same options.
check() {
    name=$1
    shift
    $emulator "$renderer" --float "$@" -o "builtin-$name.wav" >/dev/null
    $emulator "$renderer" --float "$@" --plugin "$bundle" -o "bundle-$name.wav" >/dev/null

    if cmp -s "builtin-$name.wav" "bundle-$name.wav"; then
        echo "$name: identical"
    else
        echo "$name: the bundle's output differs from the built-in processor's"
        failures=$((failures + 1))
    fi
}

# The built-in processor's IDs name the bundle's parameters too; choices take their index or name
# in both, and a preset reaches the bundle as state.
check defaults
check hard-8x-driven --set mode=1 --set oversampling=3 --set input=9
check punch-edge-ceiling --set mode=2 --set edge=60 --set ceiling=-3
check low-protect-by-id --set lowProtect=85 --set mode=soft --set oversampling=2x
check punchy-drums --preset "Punchy Drums"

[ $failures -eq 0 ]
