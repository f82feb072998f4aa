#!/usr/bin/env python3
"""Feeds an application's ALSA capture through a named pipe at real-time pace: a 440 Hz sine on both
channels, 32-bit float, 48 kHz, in 10 ms pieces, at the amplitude written in LEVEL_FILE (read before
each piece; 0 is silence). Reading the pipe blocks until a piece arrives, so the application's
audio thread runs at this pace. Each time the reader closes the pipe (the application opens its
devices more than once while it starts) the pipe is opened again for the next reader.

    paced_input.py FIFO LEVEL_FILE"""
import math
import struct
import sys
import time

RATE = 48000
PIECE = 480  # frames per piece: 3840 bytes, under the pipe's atomic write size


def level(path):
    try:
        with open(path) as f:
            return float(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0.0


def main():
    fifo, level_file = sys.argv[1], sys.argv[2]
    frame = 0
    while True:
        with open(fifo, "wb", buffering=0) as out:
            due = time.monotonic()
            try:
                while True:
                    a = level(level_file)
                    samples = []
                    for i in range(PIECE):
                        v = a * math.sin(2 * math.pi * 440 * (frame + i) / RATE)
                        samples += (v, v)
                    frame += PIECE
                    out.write(struct.pack("<%df" % len(samples), *samples))
                    due += PIECE / RATE
                    time.sleep(max(0.0, due - time.monotonic()))
            except BrokenPipeError:
                pass


if __name__ == "__main__":
    main()
