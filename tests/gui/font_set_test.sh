#!/bin/sh
# Renders the panel and the editor's views (on the current X display) once with only the Liberation
# fonts and once with only the DejaVu fonts visible to the framework (JUCE_FONT_PATH), and requires
# identical PNG files: Ostrel draws its text with its embedded font, whatever fonts a machine has.
# Without it the framework draws in Liberation Sans where it is installed.
# usage: font_set_test.sh OSTREL_SNAPSHOT LIBERATION_FONT_DIR DEJAVU_FONT_DIR
set -u
snapshot=$1 liberation=$2 dejavu=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run the tests under xvfb-run)"
[ -f "$liberation/LiberationSans-Regular.ttf" ] || fail "no Liberation Sans in $liberation (scripts/setup.sh installs fonts-liberation2)"
[ -f "$dejavu/DejaVuSans.ttf" ] || fail "no DejaVu Sans in $dejavu (scripts/setup.sh installs fonts-dejavu-core)"

mkdir "$work/liberation" "$work/dejavu"
ln -s "$liberation"/*.ttf "$work/liberation/"
ln -s "$dejavu"/*.ttf "$work/dejavu/"

# render FONTS NAME OPTION...: one snapshot with a fresh home folder.
render() {
    fonts=$1 name=$2
    shift 2
    home=$(mktemp -d -p "$work")
    HOME=$home JUCE_FONT_PATH=$work/$fonts "$snapshot" "$@" "$work/$fonts-$name.png" > /dev/null 2> "$work/stderr" \
        || fail "ostrel-snapshot $* with the $fonts fonts: $(cat "$work/stderr")"
}

for fonts in liberation dejavu; do
    render $fonts panel --meters 0.72,0.68,0.86,0.83,0.35
    render $fonts bypassed --bypassed
    render $fonts preset --size 800x480 --preset "Punchy Drums"
    for view in menu save rename overwrite delete success; do
        render $fonts editor-$view --editor --open $view
    done
done

differing=
for png in "$work"/dejavu-*.png; do
    name=${png##*/dejavu-}
    cmp -s "$png" "$work/liberation-$name" || differing="$differing ${name%.png}"
done

[ -z "$differing" ] || fail "snapshots differ between the Liberation and the DejaVu fonts:$differing"
echo "PASS: 9 snapshots identical with either font set"
