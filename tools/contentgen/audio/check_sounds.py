#!/usr/bin/env python3
"""Measures every generated sound with sox, since nobody listens to them here.

usage: check_sounds.py RES_DIR [CONTENT_DIR]
       check_sounds.py --music RES_DIR [CONTENT_DIR]

For each .ogg under RES_DIR prints its length, peak and RMS (dBFS), the
longest run of near-silence and, for looping pieces (a score with a "loop"
line in CONTENT_DIR/audio/), how far the jump from the last frame back to the
first stands out from the ordinary frame-to-frame steps of the piece.
Also prints each sound's DC offset (the larger channel mean) and, for a loop,
how far its last two seconds sit under the whole piece (a loop that fades at
its end sounds like an ending every time round).
Exits 1 when a sound clips, is silent, has a long silent gap where sound is
expected, carries a DC offset above 0.005, or loops with a click or a fading
end (more than 3 dB down).

With --music it measures the looping pieces instead, one line each: the
seconds of unique material (bars, four beats at the score's tempo, that
match no earlier bar of the piece), the side channel's level under the
middle's (a small number is a wide image) and the energy between 6 and
12 kHz under the whole (the top end), all in dB. It reports and fails
nothing.
"""
import array
import math
import os
import subprocess
import sys

SILENT = 10 ** (-60 / 20)
MAX_DC = 0.005
LOOP_END_SECONDS = 2.0
MAX_LOOP_END_DROP_DB = 3.0


def decode(path):
    raw = subprocess.run(["sox", path, "-t", "f32", "-e", "floating-point", "-c", "2", "-"],
                         check=True, capture_output=True).stdout
    data = array.array("f")
    data.frombytes(raw)
    return data


def db(x):
    return 20 * math.log10(x) if x > 0 else -200.0


def tempos(content_dir):
    result = {}
    audio = os.path.join(content_dir, "audio")
    for name in sorted(os.listdir(audio)):
        if not name.endswith(".qms"):
            continue
        out, tempo = None, None
        with open(os.path.join(audio, name), encoding="utf-8") as f:
            for line in f:
                words = line.split("#")[0].split()
                if words[:1] == ["out"] and len(words) == 2:
                    out = words[1]
                if words[:1] == ["tempo"] and len(words) == 2 and tempo is None:
                    tempo = float(words[1])
        if out and tempo:
            result[out] = tempo
    return result


def rms_of(values):
    return math.sqrt(sum(x * x for x in values) / len(values)) if values else 0.0


def band_rms(path, low, high):
    out = subprocess.run(["sox", path, "-n", "sinc", f"{low}-{high}", "stat"], check=True, capture_output=True).stderr
    for line in out.decode().splitlines():
        if line.startswith("RMS     amplitude:"):
            return float(line.split()[-1])
    return 0.0


def unique_seconds(mid, tempo):
    """Seconds of bars that match no earlier bar (mid signal, every 8th frame)."""
    bar = int(round(4 * 60.0 / tempo * 44100))
    step = 8
    bars = [mid[i:i + bar:step] for i in range(0, len(mid) - bar + 1, bar)]
    unique = 0
    for k, b in enumerate(bars):
        energy = sum(x * x for x in b) or 1e-12
        repeated = False
        for e in bars[:k]:
            diff = sum((x - y) * (x - y) for x, y in zip(b, e))
            if diff < 0.05 * energy:
                repeated = True
                break
        unique += 0 if repeated else 1
    return unique * bar / 44100.0


def music_report(res, content):
    kinds = loops(content)
    beat = tempos(content)
    print(f"{'file':24} {'length':>8} {'unique':>8} {'side':>6} {'top':>6}")
    for rel in sorted(kinds):
        path = os.path.join(res, rel)
        if not kinds[rel] or not os.path.exists(path):
            continue
        d = decode(path)
        mid = [(d[2 * i] + d[2 * i + 1]) / 2 for i in range(len(d) // 2)]
        side = [(d[2 * i] - d[2 * i + 1]) / 2 for i in range(len(d) // 2)]
        whole = rms_of(d)
        top = band_rms(path, 6000, 12000)
        uniq = unique_seconds(mid, beat.get(rel, 120.0))
        print(f"{rel:24} {len(mid) / 44100:7.2f}s {uniq:7.2f}s {db(rms_of(side)) - db(rms_of(mid)):6.1f} "
              f"{db(top) - db(whole):6.1f}")
    return 0


def loops(content_dir):
    result = {}
    audio = os.path.join(content_dir, "audio")
    for name in sorted(os.listdir(audio)):
        if not name.endswith(".qms"):
            continue
        out, looped = None, False
        with open(os.path.join(audio, name), encoding="utf-8") as f:
            for line in f:
                words = line.split("#")[0].split()
                if words[:1] == ["out"] and len(words) == 2:
                    out = words[1]
                if words == ["loop"]:
                    looped = True
        if out:
            result[out] = looped
    return result


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--music":
        content = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(__file__), "../../../content")
        return music_report(sys.argv[2], content)
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    res = sys.argv[1]
    content = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "../../../content")
    kinds = loops(content)
    bad = 0
    print(f"{'file':24} {'length':>8} {'peak':>7} {'rms':>7} {'gap':>6} {'dc':>7} {'seam':>6} {'end':>6}  verdict")
    for rel in sorted(kinds):
        path = os.path.join(res, rel)
        if not os.path.exists(path):
            print(f"{rel:24} missing")
            bad += 1
            continue
        d = decode(path)
        frames = len(d) // 2
        peak = max(abs(min(d)), abs(max(d)))
        rms = math.sqrt(sum(x * x for x in d) / len(d)) if d else 0
        gap = run = 0
        for i in range(frames):
            if abs(d[2 * i]) < SILENT and abs(d[2 * i + 1]) < SILENT:
                run += 1
                gap = max(gap, run)
            else:
                run = 0
        dc = max(abs(sum(d[c::2]) / frames) for c in (0, 1)) if frames else 0
        seam = end = ""
        problems = []
        if dc > MAX_DC:
            problems.append("dc offset")
        if kinds[rel]:
            # Typical step: mean absolute difference of neighbouring frames.
            steps = [abs(d[2 * i + 2 + c] - d[2 * i + c]) for i in range(frames - 1) for c in (0, 1)]
            typical = sum(steps) / len(steps)
            jump = max(abs(d[c] - d[2 * (frames - 1) + c]) for c in (0, 1))
            ratio = jump / typical if typical > 0 else 0
            seam = f"{ratio:6.2f}"
            if ratio > 8:
                problems.append("loop click")
            if gap / 44100 > 0.5:
                problems.append("silent gap")
            tail = int(LOOP_END_SECONDS * 44100)
            if frames > 2 * tail:
                last = d[2 * (frames - tail):]
                tail_rms = math.sqrt(sum(x * x for x in last) / len(last))
                drop = db(rms) - db(tail_rms)
                end = f"{-drop:6.1f}"
                if drop > MAX_LOOP_END_DROP_DB:
                    problems.append("fading end")
        elif gap / 44100 > 1.0:
            problems.append("silent gap")
        if peak >= 1.0:
            problems.append("clips")
        if peak < SILENT * 100:
            problems.append("silent")
        verdict = ", ".join(problems) or "ok"
        bad += 1 if problems else 0
        print(f"{rel:24} {frames / 44100:7.2f}s {db(peak):7.1f} {db(rms):7.1f} {gap / 44100:5.2f}s {dc:7.4f} {seam:>6} {end:>6}  {verdict}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
