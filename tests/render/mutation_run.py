#!/usr/bin/python3
"""mutation_run.py RENDERER [COUNT]: damages COUNT (default 500) copies of small WAV, AIFF, FLAC
and Ogg Vorbis files (cut short, bits flipped, or a header field set to an extreme value), renders
them ten at a time beside an intact file with -j 2 --json, and checks every run: no crash (a death
by signal or status 1), no hang (120 s), every failing file named with its reason, the intact file
rendered, and no file in the output folder but the reported outputs. Needs oggenc (vorbis-tools)."""
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

renderer, count = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 500
work = tempfile.mkdtemp()
env = dict(os.environ, HOME=work)
rng = random.Random(24)

# Two seconds of a stereo chord at 44.1 kHz, 16 bits, as the seed of every format.
seed_wav = os.path.join(work, "seed.wav")
with wave.open(seed_wav, "wb") as w:
    import math
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(i * 0.06)), int(8000 * math.sin(i * 0.045)))
                           for i in range(88200)))
seeds = {".wav": seed_wav}
for extension in (".aiff", ".flac"):
    seeds[extension] = os.path.join(work, "seed" + extension)
    subprocess.run([renderer, seed_wav, "-o", seeds[extension], "--bits", "16", "--set", "power=0"], env=env,
                   check=True, stdout=subprocess.DEVNULL)
seeds[".ogg"] = os.path.join(work, "seed.ogg")
subprocess.run(["oggenc", "-Q", "-q", "3", seed_wav, "-o", seeds[".ogg"]], check=True)

extremes = [b"\x00\x00\x00\x00", b"\xff\xff\xff\xff", b"\x7f\xff\xff\xff", b"\x80\x00\x00\x00", b"\x00\x00",
            b"\xff\xff", b"\x01\x00\x00\x00"]
inputs = os.path.join(work, "in")
os.mkdir(inputs)
damaged = []
for i in range(count):
    extension = list(seeds)[i % 4]
    data = bytearray(open(seeds[extension], "rb").read())
    kind = ("cut", "flip", "field")[(i // 4) % 3]
    if kind == "cut":
        data = data[:rng.randrange(len(data))]
    elif kind == "flip":
        for _ in range(rng.randint(1, 16)):
            # Half the flips in the first 128 bytes, where the headers are.
            at = rng.randrange(min(128, len(data))) if rng.random() < 0.5 else rng.randrange(len(data))
            data[at] ^= 1 << rng.randrange(8)
    else:
        value = rng.choice(extremes)
        at = rng.randrange(0, min(120, len(data) - len(value)), 2)
        data[at:at + len(value)] = value
    path = os.path.join(inputs, f"m{i:03d}-{kind}{extension}")
    open(path, "wb").write(data)
    damaged.append(path)

problems, statuses, rendered = [], {}, 0
for start in range(0, len(damaged), 10):
    group = damaged[start:start + 10]
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    try:
        run = subprocess.run([renderer, *group, seed_wav, "-o", out + "/", "-j", "2", "--json"], env=env,
                             capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        problems.append(f"hang: {group}")
        continue
    if run.returncode < 0 or run.returncode == 1:
        problems.append(f"crash (status {run.returncode}): {group}\n{run.stderr.decode(errors='replace')}")
        continue
    reports = json.loads(run.stdout)
    if [r["inputFile"] for r in reports if "error" in r] != [p for p in group if any(
            r.get("inputFile") == p and "error" in r for r in reports)] or len(reports) != len(group) + 1:
        problems.append(f"the report does not name every file: {group}")
    for path, report in zip(group + [seed_wav], reports):
        if "error" in report:
            statuses[report["exitCode"]] = statuses.get(report["exitCode"], 0) + 1
            if path not in run.stderr.decode(errors="replace"):
                problems.append(f"{path} failed without its name on stderr")
        elif path != seed_wav:
            rendered += 1
    if "error" in reports[-1]:
        problems.append(f"the intact file failed beside {group}: {reports[-1]['error']}")
    expected = sorted(os.path.basename(r["outputFile"]) for r in reports if "error" not in r)
    if sorted(os.listdir(out)) != expected:
        problems.append(f"stray or missing files: {sorted(os.listdir(out))} against {expected}")
    if run.returncode != max([r.get("exitCode", 0) for r in reports]):
        problems.append(f"exit status {run.returncode} is not the worst of {group}")

print(f"{count} damaged inputs in {(count + 9) // 10} runs: {rendered} rendered, refused by status: "
      + ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items())))
print("problems: " + (f"{len(problems)}\n" + "\n".join(problems) if problems else "none"))
shutil.rmtree(work)
sys.exit(1 if problems else 0)
