#!/bin/sh
# Checks the Debian package that `cpack -G DEB` made in the build folder.
# usage: package_test.sh contents|install SOURCE_FOLDER PACKAGE_FOLDER LV2LS VST3_VALIDATE LV2_URI
#   (OSTREL_VERSION in the environment: the version the package must carry)
#   contents  the package's file list; unpacked into a temporary root (dpkg-deb -x), lilv finds the
#             LV2 bundle there, the VST3 validator loads the VST3 bundle and ostrel-render runs
#   install   apt-get install, the installed files and menu entry, the renderer from /usr/bin,
#             apt-get remove, and nothing left behind. It changes the system, so it runs only in
#             CI (CI=true) and as root; elsewhere it is skipped (exit status 77).
set -u
mode=$1 source=$2 packages=$3 lv2ls=$4 validate=$5 uri=$6

fail() {
    echo "FAIL: $*"
    exit 1
}

deb=$(ls "$packages"/ostrel_*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || fail "no package in $packages"
case "$(basename "$deb")" in
    ostrel_"${OSTREL_VERSION:?}"_"$(dpkg --print-architecture)".deb) ;;
    *) fail "unexpected package name $(basename "$deb")" ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every file the package installs, and nothing else.
{
    cat << LIST
/usr/bin/ostrel
/usr/bin/ostrel-render
/usr/lib/lv2/Ostrel.lv2/dsp.ttl
/usr/lib/lv2/Ostrel.lv2/libOstrel.so
/usr/lib/lv2/Ostrel.lv2/manifest.ttl
/usr/lib/lv2/Ostrel.lv2/presets.ttl
/usr/lib/vst3/Ostrel.vst3/Contents/$(uname -m)-linux/Ostrel.so
/usr/share/applications/ostrel.desktop
/usr/share/doc/ostrel/changelog.gz
/usr/share/doc/ostrel/control-panel.png
/usr/share/doc/ostrel/copyright
/usr/share/doc/ostrel/embedded-font-licence.txt
/usr/share/doc/ostrel/manual.md
/usr/share/icons/hicolor/scalable/apps/ostrel.svg
/usr/share/man/man1/ostrel-render.1.gz
/usr/share/man/man1/ostrel.1.gz
LIST
    (cd "$source/docs/manual" && find . -type f | sed 's|^\./|/usr/share/doc/ostrel/manual/|')
} | LC_ALL=C sort > "$work/expected"

files_of_deb() {
    dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | LC_ALL=C sort
}

files_of_deb > "$work/listed"
diff -u "$work/expected" "$work/listed" || fail "the package's file list differs (- expected, + packaged)"

if [ "$mode" = contents ]; then
    dpkg-deb -x "$deb" "$work/root"
    root=$work/root

    LV2_PATH=$root/usr/lib/lv2 "$lv2ls" | grep -Fxq "$uri" || fail "lilv does not find $uri in the unpacked package"

    "$validate" --group module --strictness 1 "$root/usr/lib/vst3/Ostrel.vst3" > "$work/validate" 2>&1 \
        || { cat "$work/validate"; fail "the VST3 validator cannot load the packaged bundle"; }

    "$root/usr/bin/ostrel-render" --help > "$work/help" || fail "ostrel-render --help failed"
    grep -q '^Usage: ostrel-render' "$work/help" || fail "ostrel-render --help printed no usage"

    # The manual page documents every option that --help lists.
    for option in $(grep -o -- '--[a-z-]*' "$work/help" | sort -u); do
        zcat "$root/usr/share/man/man1/ostrel-render.1.gz" | sed 's/\\-/-/g' | grep -q -- "$option" \
            || fail "the manual page does not document $option"
    done

    grep -qx 'Exec=ostrel' "$root/usr/share/applications/ostrel.desktop" || fail "the menu entry does not run ostrel"
    grep -qx 'Icon=ostrel' "$root/usr/share/applications/ostrel.desktop" || fail "the menu entry has no ostrel icon"
    grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/ostrel.svg" || fail "the icon is not an SVG image"
    echo "PASS: $(basename "$deb") holds $(wc -l < "$work/listed") files; lilv, vst3-validate and ostrel-render use them"
    exit 0
fi

[ "$mode" = install ] || fail "unknown mode $mode"
if [ "${CI:-}" != true ] || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package changes the system; this runs in CI (CI=true, as root) only"
    exit 77
fi
if dpkg-query -W -f='${Status}' ostrel 2> /dev/null | grep -q 'install ok installed'; then
    fail "ostrel is installed already; the test leaves that installation alone"
fi

trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq ostrel > /dev/null 2>&1; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" \
    || fail "apt-get install failed"

dpkg-query -L ostrel | while read -r path; do [ -d "$path" ] || echo "$path"; done | LC_ALL=C sort > "$work/installed"
diff -u "$work/expected" "$work/installed" || fail "dpkg lists other files than expected (- expected, + installed)"
while read -r path; do
    [ -f "$path" ] || fail "$path is not installed"
done < "$work/expected"

# The menu entry: its program is found on the PATH and its icon in the theme.
[ "$(command -v "$(sed -n 's/^Exec=//p' /usr/share/applications/ostrel.desktop)")" = /usr/bin/ostrel ] \
    || fail "the menu entry's program is not /usr/bin/ostrel"
[ -f "/usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' /usr/share/applications/ostrel.desktop).svg" ] \
    || fail "the menu entry's icon is not in the icon theme"

env -u LV2_PATH "$lv2ls" | grep -Fxq "$uri" || fail "lilv does not find the installed LV2 bundle"
(cd "$work" && HOME=$work /usr/bin/ostrel-render -o demo.wav > report) || fail "the installed renderer failed"
grep -q 'Loudness gain' "$work/report" && [ -s "$work/demo.wav" ] || fail "the installed renderer wrote no report or file"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq ostrel > /dev/null || fail "apt-get remove failed"
dpkg-query -W -f='${Status}' ostrel 2> /dev/null | grep -q 'install ok installed' && fail "ostrel is still installed"
while read -r path; do
    [ ! -e "$path" ] || fail "$path is left behind"
done < "$work/expected"
for folder in /usr/lib/vst3/Ostrel.vst3 /usr/lib/lv2/Ostrel.lv2 /usr/share/doc/ostrel; do
    [ ! -e "$folder" ] || fail "$folder is left behind"
done
echo "PASS: installed, used and removed $(basename "$deb") without leftovers"
