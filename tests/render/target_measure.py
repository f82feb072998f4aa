#!/usr/bin/python3
"""target_measure.py RENDERER: renders the demo loop and a 60 s music file (make_test_music.py)
to -14, -10 and -8 LUFS with "Clean Loudness" and "Punchy Drums" and prints, for each, the loudness
reached, the input gain chosen, the passes and the wall-clock time against one plain render with
the same preset; then the same with --true-peak at -10 and -8 LUFS, with the output's true peak
against the ceiling."""
import json
import os
import subprocess
import sys
import tempfile
import time

renderer = sys.argv[1]
here = os.path.dirname(os.path.realpath(__file__))
work = tempfile.mkdtemp()
env = dict(os.environ, HOME=work)
subprocess.run([os.path.join(here, "make_test_music.py"), work, "1", "60"], check=True)
music = os.path.join(work, "music-1.wav")


def timed(args):
    start = time.monotonic()
    run = subprocess.run([renderer, *args, "-o", os.path.join(work, "out.wav"), "-y", "--json"], env=env,
                         capture_output=True, text=True)
    return time.monotonic() - start, run


print("input | preset | target | reached LUFS | input gain dB | passes | time s | plain render s | ratio")
for name, source in (("demo loop", []), ("music 60 s", [music])):
    for preset in ("Clean Loudness", "Punchy Drums"):
        plain, _ = timed([*source, "--preset", preset])
        for target in (-14, -10, -8):
            seconds, run = timed([*source, "--preset", preset, "--target-lufs", str(target)])
            if run.returncode != 0:
                print(f"{name} | {preset} | {target} | status {run.returncode}: {run.stderr.strip()}")
                continue
            report = json.loads(run.stdout)
            print(f"{name} | {preset} | {target} | {report['output']['integratedLufs']:.2f} | "
                  f"{report['targetInputGainDb']:+.2f} | {report['targetPasses']} | {seconds:.2f} | {plain:.2f} | "
                  f"{seconds / plain:.1f}")
print()
print("with --true-peak: input | preset | target | reached LUFS | passes | true peak dBTP | ceiling dBTP")
for name, source in (("demo loop", []), ("music 60 s", [music])):
    for preset in ("Clean Loudness", "Punchy Drums"):
        for target in (-10, -8):
            _, run = timed([*source, "--preset", preset, "--true-peak", "--target-lufs", str(target)])
            if run.returncode != 0:
                print(f"{name} | {preset} | {target} | status {run.returncode}: {run.stderr.strip()}")
                continue
            report = json.loads(run.stdout)
            print(f"{name} | {preset} | {target} | {report['output']['integratedLufs']:.2f} | {report['targetPasses']} | "
                  f"{report['output']['truePeakDbtp']:.2f} | {report['ceilingDbfs']:.2f}")
print("load average at the end: " + open("/proc/loadavg").read().split(" ", 3)[:3].__str__())
