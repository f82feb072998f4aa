#!/bin/sh
# Checks the built LV2 bundle with Debian's LV2 tools: sord_validate finds no error in its Turtle
# against the LV2 schemas, lv2ls lists its URI, and lv2info describes its name, maker
# (without e-mail address), ports (the eleven parameters and the two options as control ports) and
# latency port, and the ten factory presets.
# usage: check_lilv_tools.sh LV2LS LV2INFO SORD_VALIDATE SCHEMAS_FOLDER URI BUNDLE
set -eu
lv2ls=$1 lv2info=$2 sord_validate=$3 schemas=$4 uri=$5 bundle=$6
LV2_PATH=$(dirname "$bundle")
export LV2_PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expect() { # expect FILE TEXT...: each TEXT is a whole line of FILE once surrounding blanks are trimmed
    file=$1
    shift
    for text in "$@"; do
        sed 's/^[[:space:]]*//; s/[[:space:]]*$//' "$file" | grep -Fxq -- "$text" || fail "missing \"$text\""
    done
}

# The schemas are the bundles that hold no plug-in: their manifests name no binary.
set --
for manifest in "$schemas"/*.lv2/manifest.ttl; do
    if ! grep -q 'lv2:binary' "$manifest"; then
        for file in "${manifest%/*}"/*.ttl; do set -- "$@" "$file"; done
    fi
done
case " $* " in
    *"/core.lv2/lv2core.ttl "*) ;;
    *) fail "no LV2 core schema in $schemas" ;;
esac
set -- "$@" "$bundle"/*.ttl

# sord_validate fails on broken restrictions, but skips files it cannot read or parse with no more
# than a line of their own: its whole output must be the summary.
"$sord_validate" "$@" > "$work/validation" 2>&1 || fail "sord_validate failed"
if [ "$(wc -l < "$work/validation")" -ne 1 ] ||
    ! grep -Eqx "Found 0 errors among $# files \(checked [0-9]+ restrictions\)" "$work/validation"; then
    fail "sord_validate: $(cat "$work/validation")"
fi

"$lv2ls" > "$work/list"
grep -Fxq "$uri" "$work/list" || fail "lv2ls does not list $uri"

"$lv2info" "$uri" > "$work/info" || fail "lv2info failed"
cat "$work/info"

expect "$work/info" \
    "Name:              Ostrel" \
    "Author:            Larkfen Audio" \
    "Author Homepage:   https://larkfen.audio" \
    "Has latency:       yes, reported by port 15"

# The maker has no e-mail address; none may be published (an empty one names the file itself).
grep -q "Author Email:" "$work/info" && fail "an author e-mail is published: $(grep "Author Email:" "$work/info")"

# Ports in order: stereo audio in and out, the parameters by their IDs, the latency output, the
# two options.
index=0
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 \
    power mode input shape ceiling output master mix edge lowProtect oversampling latency truePeak clipping; do
    awk -v port="Port $index:" -v symbol="Symbol:      $symbol" '
        { sub (/^[ \t]+/, "") }
        $0 == port { inPort = 1; next }
        /^Port [0-9]+:$/ { inPort = 0 }
        inPort && $0 == symbol { found = 1 }
        END { exit found ? 0 : 1 }' "$work/info" || fail "port $index is not $symbol"
    index=$((index + 1))
done
grep -q "^[[:space:]]*Port $index:" "$work/info" && fail "more than $index ports"

# The factory presets by name, and no other.
awk '/^[ \t]*Presets:/ { on = 1; next } on && /^[ \t]*$/ { exit } on { sub (/^[ \t]+/, ""); print }' \
    "$work/info" | sort > "$work/presets"
printf '%s\n' "Punchy Drums" "Loud Mix Bus" "Snare Forward" "Clipper Glue" "Warm Masters" "Parallel Smash" \
    "Vocal Peak Tame" "808 Grip" "Aggro Guitars" "Clean Loudness" | sort > "$work/expected"
cmp -s "$work/expected" "$work/presets" || fail "the presets are $(tr '\n' ',' < "$work/presets")"

[ "$failures" -eq 0 ]
