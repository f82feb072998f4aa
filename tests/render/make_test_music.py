#!/usr/bin/python3
"""make_test_music.py FOLDER COUNT SECONDS: writes COUNT stereo 48 kHz 24-bit WAV files of
music-like material (a kick, a bass line and noise hats, each file with its own tempo and seed)
named music-N.wav, for the renderer's measurements."""
import sys
import wave

import numpy as np

folder, count, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
rate = 48000
n = int(seconds * rate)
t = np.arange(n) / rate

for index in range(count):
    rng = np.random.default_rng(index + 1)
    beat = 60.0 / (96 + 8 * index)
    phase = (t % beat) / beat
    kick = np.sin(2 * np.pi * 50 * t * (1 + 2 * np.exp(-phase * 30))) * np.exp(-phase * 8)
    bass = 0.5 * np.sin(2 * np.pi * (55 + 10 * (index % 3)) * t) * (0.6 + 0.4 * np.sin(2 * np.pi * t / (4 * beat)))
    hats = rng.standard_normal(n) * np.exp(-((t % (beat / 2)) / (beat / 2)) * 20) * 0.2
    left = 0.45 * (kick + bass + hats)
    right = 0.45 * (kick + bass + np.roll(hats, 37))
    frames = np.clip(np.stack([left, right], axis=1), -1, 1 - 2 ** -23)
    ints = np.round(frames * 2 ** 23).astype(np.int32)
    raw = ints.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    with wave.open(f"{folder}/music-{index + 1}.wav", "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(3)
        out.setframerate(rate)
        out.writeframes(raw)
