#!/usr/bin/env bash
# Runs the Windows renderer (scripts/build-windows.sh) under Wine on the built-in demo loop and
# compares its output with the Linux renderer's (scripts/build.sh ostrel_render, built here when it
# is missing). Fails when either render fails or their files differ in layout; differences in the
# sample values are reported, not failed: the two C libraries' maths differ in the last bits.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

windows_render=$root/build-windows/tools/ostrel-render/ostrel_render_artefacts/Release/ostrel-render.exe
linux_render=$root/build/tools/ostrel-render/ostrel_render_artefacts/Release/ostrel-render

[ -x "$windows_render" ] || { echo "no $windows_render: run scripts/build-windows.sh first" >&2; exit 1; }
[ -x "$linux_render" ] || scripts/build.sh ostrel_render

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wine starts the program in the Unix working folder (its Z: drive), so relative names work.
(cd "$work" && xvfb-run -a "$root/cmake/toolchains/wine-run.sh" "$root/build-windows" "$windows_render" --float -o demo-windows.wav)
(cd "$work" && HOME=$work "$linux_render" --float -o demo-linux.wav)

if cmp -s "$work/demo-windows.wav" "$work/demo-linux.wav"; then
    echo "Windows and Linux renders are identical."
    exit 0
fi

python3 - "$work/demo-windows.wav" "$work/demo-linux.wav" <<'EOF'
import math, struct, sys
from array import array

def read(path):
    """Format fields and float32 samples of a RIFF/WAVE file, from its own chunks."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = array("f")
            samples.frombytes(body)
        pos += 8 + size + (size & 1)
    assert fmt is not None and samples is not None, path
    return fmt, samples

fmt_w, win = read(sys.argv[1])
fmt_l, lin = read(sys.argv[2])
if fmt_w != fmt_l or len(win) != len(lin):
    sys.exit(f"layouts differ: {fmt_w} {len(win)} samples against {fmt_l} {len(lin)}")

diffs = [abs(a - b) for a, b in zip(win, lin) if a != b]
peak = max(diffs) if diffs else 0.0
db = 20 * math.log10(peak) if peak > 0 else float("-inf")
print(f"Windows and Linux renders differ: {len(diffs)} of {len(win)} samples "
      f"({100 * len(diffs) / len(win):.2f} %), peak difference {peak:.3g} ({db:.1f} dBFS)")
EOF
