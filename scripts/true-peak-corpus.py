#!/usr/bin/python3
"""Writes the true-peak measurement's input files as 32-bit float WAV into a folder:

- music-RATE.wav at 44.1, 48 and 96 kHz: ten seconds of a music-like mix (a bass line, chords of
  bright saw tones, kick, snare and hi-hats), peaks at -3 dBFS, from a fixed seed;
- square1k.wav, square7k.wav, sweep.wav, noise.wav at 48 kHz: full-scale square waves at 1 and
  7 kHz, a logarithmic sweep from 20 Hz to 20 kHz and white noise, four seconds each.

Usage: true-peak-corpus.py FOLDER
"""
import os
import sys

import numpy as np
from scipy.io import wavfile


def saw(phase, harmonics):
    return sum(np.sin(2 * np.pi * k * phase) / k for k in range(1, harmonics + 1))


def music(rate, seconds=10.0):
    rng = np.random.default_rng(23)
    t = np.arange(int(rate * seconds)) / rate
    beat = 60.0 / 124.0
    out = np.zeros((t.size, 2))
    # Bass: eighth notes over a four-chord loop.
    roots = [55.0, 43.65, 49.0, 41.2]
    bar = (t // (4 * beat)).astype(int) % 4
    freq = np.array(roots)[bar]
    phase = np.cumsum(freq) / rate
    env = np.exp(-((t % (beat / 2)) / 0.15))
    bass = 0.5 * saw(phase, 12) * env
    out += bass[:, None]
    # Chords: three saw voices per channel, detuned, up to 10 kHz.
    for ratio, pan in ((2.0, 0.3), (2.52, 0.7), (3.0, 0.5)):
        f = freq * ratio * 2
        for c, detune in ((0, 0.997), (1, 1.003)):
            harmonics = int(10000 / (f.max() * detune))
            voice = 0.12 * saw(np.cumsum(f * detune) / rate, harmonics)
            out[:, c] += voice * (pan if c == 0 else 1 - pan)
    # Drums: kick on every beat, snare on two and four, hats on eighths.
    tb = t % beat
    kick = 0.9 * np.sin(2 * np.pi * (50 * tb + 60 * (1 - np.exp(-tb / 0.03)) * 0.03)) * np.exp(-tb / 0.25)
    out += kick[:, None]
    noise = rng.uniform(-1, 1, (t.size, 2))
    snare_t = t % (2 * beat) - beat
    snare = np.where(snare_t >= 0, np.exp(-np.maximum(snare_t, 0) / 0.08), 0.0)
    out += 0.6 * noise * snare[:, None]
    hat_t = t % (beat / 2)
    hat = np.exp(-hat_t / 0.02)
    bright = np.diff(np.concatenate([np.zeros((1, 2)), rng.uniform(-1, 1, (t.size, 2))]), axis=0)
    out += 0.25 * bright * hat[:, None]
    return out / np.max(np.abs(out)) * 10 ** (-3 / 20)


def synthetic(kind, rate=48000, seconds=4.0):
    t = np.arange(int(rate * seconds)) / rate
    if kind == "square1k":
        x = np.where(np.sin(2 * np.pi * 1000 * t) >= 0, 1.0, -1.0)
    elif kind == "square7k":
        x = np.where(np.sin(2 * np.pi * 7000 * t) >= 0, 1.0, -1.0)
    elif kind == "sweep":
        k = np.log(1000.0) / seconds
        x = np.sin(2 * np.pi * 20.0 / k * (np.exp(k * t) - 1.0))
    else:
        x = np.random.default_rng(5).uniform(-1, 1, t.size)
    return np.stack([x, x], axis=1)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for rate in (44100, 48000, 96000):
        wavfile.write(os.path.join(folder, f"music-{rate}.wav"), rate, music(rate).astype(np.float32))
    for kind in ("square1k", "square7k", "sweep", "noise"):
        wavfile.write(os.path.join(folder, f"{kind}.wav"), 48000, synthetic(kind).astype(np.float32))


if __name__ == "__main__":
    main(sys.argv[1])
