#!/bin/sh
# The snapshot tool's --set takes a value only within the parameter's range, ends included, and
# names the range of one outside it, as the renderer does.
# usage: snapshot_set_test.sh OSTREL_SNAPSHOT
set -u
snapshot=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# expect CODE TEXT SETTING: runs the tool with one --set and a fresh home folder.
expect() {
    code=$1 text=$2 setting=$3
    HOME=$work "$snapshot" --size 64x40 --set "$setting" "$work/out.png" > "$work/stdout" 2> "$work/stderr"
    got=$?
    [ "$got" -eq "$code" ] || fail "--set $setting exited with $got, not $code: $(cat "$work/stderr")"
    grep -q -- "$text" "$work/stdout" "$work/stderr" || fail "--set $setting did not say \"$text\""
}

expect 2 "out of range (-12 to 0)" ceiling=3
expect 2 "out of range (-12 to 0)" ceiling=-12.5
expect 2 "out of range (0 to 3)" oversampling=4
expect 2 "out of range (-100 to 100)" edge=-101
expect 2 "bad parameter assignment" loudness=3
expect 0 "wrote" ceiling=-12
expect 0 "wrote" ceiling=0
expect 0 "wrote" mode=0
echo "PASS"
