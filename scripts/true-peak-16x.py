#!/usr/bin/python3
"""Prints the true peak of audio files in dBTP by a band-limited 16x reconstruction.

A long Kaiser-windowed sinc (256 taps per phase, cut-off at 0.999 of the Nyquist frequency) over
the file padded with silence; the first and last 5 ms are left out, where a file cut at full level
rings whatever made it. Reads WAV files (16/24/32-bit integer or 32-bit float) or raw 32-bit float
with --raw RATE CHANNELS.

With --meter, the reconstruction is instead the one of the renderer's BS.1770 meter (libebur128:
a 49-tap Hann-windowed sinc, 4x below 96 kHz, 2x below 192 kHz, the samples themselves above),
with the same 5 ms left out at each end: what the meter reads away from the file's edges.

Usage: true-peak-16x.py [--meter] [--raw RATE CHANNELS] FILE...
"""
import sys

import numpy as np
from scipy.io import wavfile
from scipy.signal import firwin, resample_poly

FACTOR = 16
TAPS_PER_PHASE = 256
EDGE_SECONDS = 0.005


def reconstruct_peak(samples, rate):
    """The largest magnitude of the 16x reconstruction, edges left out, over every channel."""
    taps = firwin(FACTOR * TAPS_PER_PHASE + 1, 0.999 / FACTOR, window=("kaiser", 12.0))
    pad = TAPS_PER_PHASE
    edge = int(round(EDGE_SECONDS * rate)) * FACTOR
    peak = 0.0
    for channel in samples.T:
        padded = np.concatenate([np.zeros(pad), channel.astype(np.float64), np.zeros(pad)])
        up = resample_poly(padded, FACTOR, 1, window=taps)
        body = up[pad * FACTOR + edge: len(up) - pad * FACTOR - edge]
        if body.size:
            peak = max(peak, float(np.max(np.abs(body))))
    return peak


def meter_peak(samples, rate):
    """The largest magnitude of the meter's interpolation, edges left out, over every channel."""
    factor = 4 if rate < 96000 else 2 if rate < 192000 else 1
    taps = 49
    m = np.arange(taps) - (taps - 1) / 2.0
    with np.errstate(divide="ignore", invalid="ignore"):
        kernel = np.where(m == 0.0, 1.0, np.sin(m * np.pi / factor) / (m * np.pi / factor))
    kernel *= 0.5 * (1.0 - np.cos(2.0 * np.pi * np.arange(taps) / (taps - 1)))
    delay = (taps - 1) // 2
    edge = int(round(EDGE_SECONDS * rate)) * factor
    peak = 0.0
    for channel in samples.T:
        up = np.zeros(len(channel) * factor)
        up[::factor] = channel
        points = np.convolve(up, kernel)[delay: delay + len(up)]
        body = points[edge: len(points) - edge]
        if body.size:
            peak = max(peak, float(np.max(np.abs(body))))
    return peak


def read(path, raw):
    if raw is not None:
        rate, channels = raw
        data = np.fromfile(path, dtype="<f4")
        return rate, data.reshape(-1, channels)
    rate, data = wavfile.read(path)
    if data.dtype == np.int16:
        data = data / 32768.0
    elif data.dtype == np.int32:
        data = data / 2147483648.0
    if data.ndim == 1:
        data = data[:, None]
    return rate, data


def main(argv):
    measure = reconstruct_peak
    if len(argv) > 1 and argv[1] == "--meter":
        measure = meter_peak
        argv = argv[:1] + argv[2:]
    raw = None
    if len(argv) > 1 and argv[1] == "--raw":
        raw = (int(argv[2]), int(argv[3]))
        argv = argv[:1] + argv[4:]
    for path in argv[1:]:
        rate, data = read(path, raw)
        peak = measure(data.astype(np.float64), rate)
        db = 20.0 * np.log10(peak) if peak > 0 else float("-inf")
        print(f"{db:+.3f}\t{path}")


if __name__ == "__main__":
    main(sys.argv)
