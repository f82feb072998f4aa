#!/usr/bin/env python3
"""Compares the decoded pixels of two PNG files, not their bytes (writers differ in compression
and metadata). Prints "identical" or how many pixels differ, by how much and where; exits 0 when
the images have the same size and the same RGBA value in every pixel, 1 otherwise.

    png_diff.py A.png B.png [DIFF.pgm]

DIFF.pgm, when given and the pixels differ, is a greyscale map of the differing pixels (white).
Reads non-interlaced PNGs of 8 bits per sample (grey, grey + alpha, RGB, RGBA, palette)."""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(path):
    """Returns (width, height, rows): rows is a list of bytes, four per pixel (RGBA)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")

    pos, idat, palette, transparency = 8, [], None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            transparency = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break

    if depth != 8 or interlace != 0 or colour not in CHANNELS:
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace} not supported")

    bpp = CHANNELS[colour]
    stride = width * bpp
    raw = zlib.decompress(b"".join(idat))
    rows, previous = [], bytearray(stride)

    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            upper_left = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, upper_left)) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: bad filter {kind} in row {y}")
        previous = line

        rgba = bytearray(width * 4)
        for x in range(width):
            px = line[x * bpp:(x + 1) * bpp]
            if colour == 6:
                rgba[x * 4:x * 4 + 4] = px
            elif colour == 2:
                rgba[x * 4:x * 4 + 4] = bytes(px) + b"\xff"
            elif colour == 0:
                rgba[x * 4:x * 4 + 4] = bytes((px[0], px[0], px[0], 255))
            elif colour == 4:
                rgba[x * 4:x * 4 + 4] = bytes((px[0], px[0], px[0], px[1]))
            else:
                index = px[0]
                alpha = transparency[index] if transparency and index < len(transparency) else 255
                rgba[x * 4:x * 4 + 4] = palette[index * 3:index * 3 + 3] + bytes((alpha,))
        rows.append(bytes(rgba))

    return width, height, rows


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)

    wa, ha, a = decode(sys.argv[1])
    wb, hb, b = decode(sys.argv[2])
    if (wa, ha) != (wb, hb):
        print(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
        return 1

    count, largest, box = 0, 0, None
    mask = bytearray(wa * ha)
    for y in range(ha):
        if a[y] == b[y]:
            continue
        for x in range(wa):
            pa, pb = a[y][x * 4:x * 4 + 4], b[y][x * 4:x * 4 + 4]
            if pa != pb:
                count += 1
                mask[y * wa + x] = 255
                largest = max(largest, max(abs(p - q) for p, q in zip(pa, pb)))
                box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else (x, y, x, y)

    if count == 0:
        print(f"identical ({wa}x{ha})")
        return 0

    print(f"{count} of {wa * ha} pixels differ ({wa}x{ha}), by up to {largest} in a channel, "
          f"within x {box[0]}…{box[2]}, y {box[1]}…{box[3]}")
    if len(sys.argv) == 4:
        with open(sys.argv[3], "wb") as f:
            f.write(f"P5 {wa} {ha} 255\n".encode() + bytes(mask))
    return 1


if __name__ == "__main__":
    sys.exit(main())
