#!/bin/sh
# The manual pages render without a warning from groff, with no request run into the text before
# it (a ".TP" at the end of a line prints as text and joins two entries), and, for the renderer's
# page, with every long option that --help lists at the start of a line.
# usage: manual_page_test.sh GROFF OSTREL_RENDER PAGE...
set -u
groff=$1 render=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

"$render" --help > "$work/help" 2>&1 || fail "ostrel-render --help failed"

for page in "$@"; do
    name=$(basename "$page")
    LC_ALL=C.UTF-8 "$groff" -man -Tutf8 -ww -rLL=100n "$page" > "$work/text" 2> "$work/warnings" ||
        fail "$name: groff failed: $(cat "$work/warnings")"
    [ ! -s "$work/warnings" ] || fail "$name: groff warns: $(cat "$work/warnings")"

    # Rendered text without the terminal's bold and underline.
    sed 's/.\x08//g' "$work/text" > "$work/plain"
    if grep -nE '\.(TH|SH|SS|TP|IP|PP|LP|RS|RE|B|I|BR|BI|IB|IR|RI|RB|nf|fi)( |$)' "$work/plain"; then
        fail "$name: a request printed as text"
    fi

    case $name in
    ostrel-render.1*)
        options=$(grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z-]*' "$work/help" | grep -oE -- '--[a-z-]+' | sort -u)
        [ -n "$options" ] || fail "no options found in --help"
        for option in $options; do
            grep -qE -- "^ +(-[a-zA-Z], )?$option([ ,]|\$)" "$work/plain" ||
                fail "$name: $option does not start an entry"
        done
        ;;
    esac
done
echo "PASS"
