#!/usr/bin/python3
"""dither_spectrum.py RENDERER: renders a -100 dBFS 1 kHz sine (48 kHz, 60 s, mono; the effect
switched off, so the sine reaches the conversion as it is) to 16 bits with the default TPDF
dither, twice, and without dither, and prints for each the level of the
first nine harmonics and the noise floor's flatness, from 64k-point Blackman-Harris spectra
averaged over the render (Welch, half overlap). Levels are dBFS of a sine with the same peak."""
import os
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

renderer = sys.argv[1]
rate, seconds, frequency, n = 48000, 60, 1000.0, 65536
work = tempfile.mkdtemp()
env = dict(os.environ, HOME=work)

signal = (10 ** (-100 / 20) * np.sin(2 * np.pi * frequency * np.arange(rate * seconds) / rate)).astype("<f4")
source = os.path.join(work, "sine.wav")
with open(source, "wb") as f:
    data = signal.tobytes()
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 3, 1, rate,
                                                                                      rate * 4, 4, 32))
    f.write(b"data" + struct.pack("<I", len(data)) + data)


def render(name, *options):
    out = os.path.join(work, name)
    subprocess.run([renderer, source, "-o", out, "--set", "power=0", *options], env=env, check=True, stdout=subprocess.DEVNULL)
    return out


def read16(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(np.float64) / 32768.0


def spectrum(x):
    k = np.arange(n)
    window = 0.35875 - 0.48829 * np.cos(2 * np.pi * k / n) + 0.14128 * np.cos(4 * np.pi * k / n) - 0.01168 * np.cos(
        6 * np.pi * k / n)
    segments = [x[s:s + n] for s in range(0, len(x) - n + 1, n // 2)]
    power = np.mean([np.abs(np.fft.rfft(s * window)) ** 2 for s in segments], axis=0)
    return power / (np.sum(window) / 2) ** 2, np.sum(window ** 2) / np.sum(window) ** 2 * n  # per bin, ENBW in bins


def report(name, path):
    x = read16(path)
    if not np.any(x):
        print(f"{name}: every sample is 0; the sine is lost")
        return
    power, enbw = spectrum(x)
    bin_hz = rate / n
    harmonics = []
    mask = np.ones(len(power), bool)
    mask[: int(20 / bin_hz)] = False
    arounds = [slice(int(round(h * frequency / bin_hz)) - 6, int(round(h * frequency / bin_hz)) + 7) for h in range(1, 10)]
    for around in arounds:
        mask[around] = False
    floor = power[mask]
    # A tone's power is what its 13 bins hold beyond the noise floor there.
    for around in arounds:
        excess = np.sum(power[around]) - 13 * np.mean(floor)
        harmonics.append(10 * np.log10(excess / enbw) if excess > 0 else -np.inf)
    bands = [(lo, lo * 2 ** (1 / 3)) for lo in 100 * 2 ** (np.arange(25) / 3) if lo * 2 ** (1 / 3) < 20000]
    band_levels = [10 * np.log10(np.mean(power[int(lo / bin_hz):int(hi / bin_hz)][mask[int(lo / bin_hz):int(hi / bin_hz)]]))
                   for lo, hi in bands]
    total_noise = 10 * np.log10(np.sum(floor) / enbw)  # re a full-scale sine
    print(f"{name}: fundamental {harmonics[0]:.1f} dBFS; harmonics 2-9 above the floor (dBFS, -inf: none): "
          + " ".join(f"{h:.1f}" for h in harmonics[1:]))
    print(f"  noise floor per bin {10 * np.log10(np.mean(floor)):.1f} dBFS, third-octave bands 100 Hz-20 kHz from "
          f"{min(band_levels):.1f} to {max(band_levels):.1f} (spread {max(band_levels) - min(band_levels):.2f} dB), "
          f"noise {total_noise:.1f} dB re full scale")


dithered = render("dithered.wav", "--bits", "16")
again = render("again.wav", "--bits", "16")
same = open(dithered, "rb").read() == open(again, "rb").read()
print(f"the same render twice gives the same bytes: {'yes' if same else 'NO'}")
report("TPDF dither (default)", dithered)
report("--no-dither", render("plain.wav", "--bits", "16", "--no-dither"))
