#!/usr/bin/python3
"""Measures Classic against Clean clipping through the renderer and prints the tables as Markdown.

- Aliasing: a coherent sine at -6 dBFS (stereo, 32-bit float) rendered with shape 0, INPUT +12 dB,
  edge and low protect 0 and each mode and factor. After the first 0.5 s, one second (so the sine
  and its harmonics fall on bins, rectangular window): signal-to-alias ratio = the sine's power
  over the summed power of every bin from 20 Hz to 20 kHz that is neither the sine nor one of its
  harmonics, in dB. 4999 Hz at 48 kHz, then other tones and rates, then the ten factory presets.
- Mix flatness: an impulse of 0.25 (under the knee of Hard at shape 0, which is linear there),
  edge and low protect 0, at MIX 100, 50 and 25 %: the largest and smallest magnitude of the
  response from 200 Hz to 20 kHz, at 44.1 and 48 kHz and every factor.
- Latency, from the renderer's report, at 44.1, 48 and 96 kHz.
- Loudness: each factory preset on each music file given (and the demo loop), Classic and Clean:
  integrated loudness of the output (the renderer's BS.1770 meter) and the difference.

Usage: scripts/measure-clean-clipping.py RENDERER [--quick] [MUSIC.wav ...]
Needs python3-numpy and python3-scipy.
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

MODES = ["soft", "hard", "punch"]
FACTORS = ["off", "2x", "4x", "8x"]
PRESETS = ["Loud Mix Bus", "Vocal Peak Tame", "808 Grip", "Aggro Guitars", "Parallel Smash", "Clean Loudness",
           "Snare Forward", "Clipper Glue", "Punchy Drums", "Warm Masters"]
ALIASING = ["--set", "shape=0", "--set", "input=12", "--set", "edge=0", "--set", "lowProtect=0"]


def render(renderer, source, target, options):
    command = [renderer, source, "--float", "-y", "-o", target, "--json", "-j", "1"] + options
    report = subprocess.run(command, check=True, capture_output=True, text=True, env=ENVIRONMENT).stdout
    return json.loads(report)


def write(path, rate, samples):
    wavfile.write(path, rate, np.stack([samples, samples], axis=1).astype(np.float32))


def signal_to_alias(path, frequency):
    rate, data = wavfile.read(path)
    window = data[rate // 2 : rate // 2 + rate, 0].astype(np.float64)
    power = np.abs(np.fft.rfft(window)) ** 2
    bins = np.arange(len(power))
    counted = (bins >= 20) & (bins <= 20000) & (bins % frequency != 0)
    return 10 * np.log10(power[frequency] / power[counted].sum())


def aliasing(renderer, folder, frequency, rate, options):
    source = os.path.join(folder, "tone-%d-%d.wav" % (frequency, rate))
    if not os.path.exists(source):
        t = np.arange(int(1.6 * rate)) / rate
        write(source, rate, 10 ** (-6 / 20) * np.sin(2 * np.pi * frequency * t))
    target = os.path.join(folder, "out.wav")
    render(renderer, source, target, options)
    return signal_to_alias(target, frequency)


def row(label, values, form="%.1f"):
    return "| " + label + " | " + " | ".join(form % v for v in values) + " |"


def aliasing_tables(renderer, folder, quick):
    print("### Signal-to-alias ratio, 4999 Hz at 48 kHz, dB (Off / 2x / 4x / 8x)\n")
    print("| mode | clipping | Off | 2x | 4x | 8x |\n|---|---|---|---|---|---|")
    for mode in MODES:
        for clean in (False, True):
            values = [aliasing(renderer, folder, 4999, 48000, ALIASING + ["--set", "mode=" + mode, "--set",
                      "oversampling=" + f] + (["--clean"] if clean else [])) for f in FACTORS]
            print(row(mode + " | " + ("Clean" if clean else "Classic"), values))

    tones = [(1009, 48000), (7919, 48000), (7001, 44100)]
    if not quick:
        tones += [(2203, 44100), (3511, 48000), (5987, 44100)]
    print("\n### Other tones, Clean, dB (Off / 2x / 4x / 8x)\n")
    print("| tone | rate | mode | Off | 2x | 4x | 8x |\n|---|---|---|---|---|---|---|")
    for frequency, rate in tones:
        for mode in MODES:
            values = [aliasing(renderer, folder, frequency, rate, ALIASING + ["--set", "mode=" + mode, "--set",
                      "oversampling=" + f, "--clean"]) for f in FACTORS]
            print(row("%d Hz | %d | %s" % (frequency, rate, mode), values))

    print("\n### Factory presets on the 4999 Hz tone, dB\n")
    print("| preset | Classic | Clean | gain |\n|---|---|---|---|")
    cleans = []
    for preset in PRESETS:
        classic = aliasing(renderer, folder, 4999, 48000, ["--preset", preset])
        clean = aliasing(renderer, folder, 4999, 48000, ["--preset", preset, "--clean"])
        cleans.append(clean)
        print(row(preset, [classic, clean, clean - classic]))
    print("\nMedian of the ten with Clean: %.1f dB\n" % np.median(cleans))


def flatness_table(renderer, folder):
    print("### Below the knee: magnitude response from 200 Hz to 20 kHz, lowest / highest, dB\n")
    print("| rate | factor | clipping | MIX 100 % | MIX 50 % | MIX 25 % |\n|---|---|---|---|---|---|")
    for rate in (44100, 48000):
        source = os.path.join(folder, "impulse-%d.wav" % rate)
        impulse = np.zeros(rate)
        impulse[1000] = 0.25
        write(source, rate, impulse)
        for factor in FACTORS:
            for clean in (False, True):
                cells = []
                for mix in (100, 50, 25):
                    target = os.path.join(folder, "out.wav")
                    render(renderer, source, target, ["--set", "mode=hard", "--set", "shape=0", "--set", "edge=0",
                           "--set", "lowProtect=0", "--set", "mix=%d" % mix, "--set", "oversampling=" + factor]
                           + (["--clean"] if clean else []))
                    _, data = wavfile.read(target)
                    response = np.abs(np.fft.rfft(data[:, 0].astype(np.float64) / 0.25))
                    frequencies = np.fft.rfftfreq(len(data), 1 / rate)
                    band = 20 * np.log10(response[(frequencies >= 200) & (frequencies <= 20000)])
                    cells.append("%+.3f / %+.3f" % (band.min() - band.mean(), band.max() - band.mean()))
                print("| %d | %s | %s | %s |" % (rate, factor, "Clean" if clean else "Classic", " | ".join(cells)))


def latency_table(renderer, folder):
    print("\n### Latency, samples (Classic / Clean)\n")
    print("| rate | Off | 2x | 4x | 8x |\n|---|---|---|---|---|")
    for rate in (44100, 48000, 96000):
        source = os.path.join(folder, "silence-%d.wav" % rate)
        write(source, rate, np.zeros(rate // 10))
        cells = []
        for factor in FACTORS:
            pair = [render(renderer, source, os.path.join(folder, "out.wav"), ["--set", "oversampling=" + factor]
                           + extra)["latencySamples"] for extra in ([], ["--clean"])]
            cells.append("%d / %d" % tuple(pair))
        print("| %d | %s |" % (rate, " | ".join(cells)))


def loudness_table(renderer, folder, music):
    print("\n### Integrated loudness, Clean minus Classic, LU (each preset at its own settings)\n")
    print("| file | " + " | ".join(PRESETS) + " |\n|---|" + "---|" * len(PRESETS))
    differences = []
    for path in [None] + music:
        cells = []
        for preset in PRESETS:
            figures = []
            for clean in (False, True):
                options = ["--preset", preset] + (["--clean"] if clean else [])
                if path is None:
                    command = [renderer, "--float", "-y", "-o", os.path.join(folder, "demo.wav"), "--json"] + options
                    report = json.loads(subprocess.run(command, check=True, capture_output=True, text=True,
                                                       env=ENVIRONMENT).stdout)
                else:
                    report = render(renderer, path, os.path.join(folder, "out.wav"), options)
                figures.append(report["output"]["integratedLufs"])
            differences.append(figures[1] - figures[0])
            cells.append("%+.2f" % differences[-1])
        print("| %s | %s |" % ("demo loop" if path is None else os.path.basename(path), " | ".join(cells)))
    print("\nMedian %+.2f LU, range %+.2f to %+.2f LU over %d renders" % (np.median(differences), min(differences),
                                                                        max(differences), len(differences)))


def main():
    renderer = sys.argv[1]
    quick = "--quick" in sys.argv[2:]
    music = [a for a in sys.argv[2:] if a != "--quick"]
    with tempfile.TemporaryDirectory() as folder:
        # The renderer's presets and preferences live below a home folder of its own.
        ENVIRONMENT["HOME"] = folder
        aliasing_tables(renderer, folder, quick)
        flatness_table(renderer, folder)
        latency_table(renderer, folder)
        loudness_table(renderer, folder, music)


ENVIRONMENT = dict(os.environ)

if __name__ == "__main__":
    main()
