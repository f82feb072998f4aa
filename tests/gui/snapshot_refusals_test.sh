#!/bin/sh
# The snapshot tool refuses what it cannot draw instead of writing a wrong picture: meter levels
# outside 0 … 1, and the editor without an X display (JUCE opens no window then, and the capture
# was one pixel).
# usage: snapshot_refusals_test.sh OSTREL_SNAPSHOT
set -u
snapshot=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# expect CODE TEXT ARGUMENT...: runs the tool with a fresh home folder and no display.
expect() {
    code=$1 text=$2
    shift 2
    rm -f "$work/out.png"
    env -u DISPLAY HOME="$work" "$snapshot" "$@" > "$work/stdout" 2> "$work/stderr"
    got=$?
    [ "$got" -eq "$code" ] || fail "$* exited with $got, not $code: $(cat "$work/stderr")"
    grep -q -- "$text" "$work/stdout" "$work/stderr" || fail "$* did not say \"$text\""
    if [ "$code" -ne 0 ] && [ -e "$work/out.png" ]; then
        fail "$* wrote a picture"
    fi
}

expect 2 "levels from 0 to 1, got 2" --size 64x40 --meters 2,0,0,0,0 "$work/out.png"
expect 2 "levels from 0 to 1, got -0.5" --size 64x40 --meters 0,-0.5,0,0,0 "$work/out.png"
expect 2 "levels from 0 to 1, got loud" --size 64x40 --meters 0,0,0,0,loud "$work/out.png"
expect 0 "wrote" --size 64x40 --meters 0,0.5,1,1.0,0 "$work/out.png"
expect 1 "needs an X display" --editor "$work/out.png"
echo "PASS"
