#!/usr/bin/env python3
"""Compares the control panel in a screenshot of the whole screen with the panel the snapshot tool
painted, pixel for pixel, inside the panel's bounds only (the window's frame, the Standalone's
notice bar and the menu bar do not count).

    panel_capture.py locate SCREEN.ppm REFERENCE.png WINDOW_X WINDOW_Y WINDOW_W WINDOW_H
        prints "X Y": where the panel's top-left corner is on the screen. It is the offset within
        the window at which the most sampled rows of the reference match the screenshot exactly;
        rows that state does not change (frames, captions) are enough to find it.
    panel_capture.py compare SCREEN.ppm REFERENCE.png X Y TOLERANCE [SIDE_BY_SIDE.png]
        prints how many pixels differ and by how much; exits 0 when no channel of any pixel differs
        by more than TOLERANCE, else 1 and, with SIDE_BY_SIDE, writes the reference, the screen's
        panel and a map of the differing pixels side by side.
    panel_capture.py ppm REFERENCE.png REFERENCE.ppm
        converts a reference once, so that repeated comparisons need not decode the PNG again.

SCREEN.ppm is a binary PPM of 8 bits per sample (ImageMagick's import -depth 8 writes one for a
.ppm name); REFERENCE may be a PNG or such a PPM."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from png_diff import decode  # noqa: E402


def read_ppm(path):
    """Returns (width, height, rows): rows is a list of bytes, three per pixel (RGB)."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    stride = 3 * width
    return width, height, [data[pos + y * stride:pos + (y + 1) * stride] for y in range(height)]


def reference_rgb(path):
    if path.endswith(".ppm"):
        return read_ppm(path)
    width, height, rows = decode(path)
    rgb = []
    for row in rows:
        line = bytearray(3 * width)
        for channel in range(3):
            line[channel::3] = row[channel::4]
        rgb.append(bytes(line))
    return width, height, rgb


def locate(screen, reference, wx, wy, ww, wh):
    sw, sh, srows = read_ppm(screen)
    rw, rh, rrows = reference_rgb(reference)
    samples = range(0, rh, max(1, rh // 40))
    best, best_score = None, -1
    for dy in range(0, max(0, wh - rh) + 1):
        for dx in range(0, max(0, ww - rw) + 1):
            x, y = wx + dx, wy + dy
            if x < 0 or y < 0 or x + rw > sw or y + rh > sh:
                continue
            score = sum(srows[y + r][3 * x:3 * (x + rw)] == rrows[r] for r in samples)
            if score > best_score:
                best, best_score = (x, y), score
    if best is None or best_score < len(samples) // 2:
        print(f"the panel is not in the window (best offset matches {best_score} of {len(samples)} rows)")
        return 1
    print(best[0], best[1])
    return 0


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def compare(screen, reference, x, y, tolerance, side_by_side=None):
    sw, sh, srows = read_ppm(screen)
    rw, rh, rrows = reference_rgb(reference)
    if x < 0 or y < 0 or x + rw > sw or y + rh > sh:
        print(f"the panel's bounds {rw}x{rh}+{x}+{y} leave the screen")
        return 1
    shot = [srows[y + r][3 * x:3 * (x + rw)] for r in range(rh)]
    count, largest, box, mask = 0, 0, None, []
    for r in range(rh):
        line = bytearray(3 * rw)
        if shot[r] != rrows[r]:
            for c in range(rw):
                if shot[r][3 * c:3 * c + 3] != rrows[r][3 * c:3 * c + 3]:
                    count += 1
                    largest = max(largest, max(abs(p - q) for p, q in zip(shot[r][3 * c:3 * c + 3],
                                                                          rrows[r][3 * c:3 * c + 3])))
                    line[3 * c:3 * c + 3] = b"\xff\xff\xff"
                    box = (min(box[0], c), min(box[1], r), max(box[2], c), max(box[3], r)) if box else (c, r, c, r)
        mask.append(bytes(line))
    if count == 0:
        print(f"identical ({rw}x{rh})")
        return 0
    print(f"{count} of {rw * rh} pixels differ, by up to {largest} in a channel, "
          f"within x {box[0]}…{box[2]}, y {box[1]}…{box[3]} of the panel")
    if largest <= tolerance:
        return 0
    if side_by_side:
        gap = b"\x80\x80\x80" * 8
        write_png(side_by_side, 3 * rw + 16, rh, [rrows[r] + gap + shot[r] + gap + mask[r] for r in range(rh)])
    return 1


def main():
    if len(sys.argv) == 8 and sys.argv[1] == "locate":
        return locate(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:8]))
    if len(sys.argv) in (7, 8) and sys.argv[1] == "compare":
        return compare(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:7]), *sys.argv[7:])
    if len(sys.argv) == 4 and sys.argv[1] == "ppm":
        width, height, rows = reference_rgb(sys.argv[2])
        with open(sys.argv[3], "wb") as f:
            f.write(f"P6\n{width} {height}\n255\n".encode() + b"".join(rows))
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
