#!/usr/bin/env python3
"""A whole scripted game played headless without a listener, side by side in
one run with the same game mixed (what `qmtool run --no-draw` did before it
stopped mixing) and with `qmtool replay-verify` of that game's replay.

    bench/silent_run.py BUILD_DIR [--rounds 5] [--keys tests/stages/keys/ending_key.txt]

BUILD_DIR is a release build tree (build/release): qmtool from
BUILD_DIR/tools/qmtool, the data set from its run folder (QM_RUN_DIR,
build/run next to it). Each round plays the key script with
`run --no-draw` (sounds measured from their headers), with
`run --no-draw --mix` (sounds decoded and mixed) and verifies the replay the
game left with `replay-verify`; it prints the medians of the wall time and
of the CPU time (user + system, the process and its threads), their ratios,
the frames a second and the machine's load. The three traces must agree.
A figure, not a test."""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import bench_paths  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out, wall, cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build_dir")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--keys", default=os.path.join(ROOT, "tests", "stages", "keys", "ending_key.txt"))
    args = ap.parse_args()
    build = os.path.abspath(args.build_dir)
    run_dir = bench_paths.run_dir(build)
    qmtool = os.path.join(build, "tools", "qmtool", "qmtool")
    last = 0
    with open(args.keys) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                last = int(line.split()[0])
    frames = last + 60
    figures = {"silent": [], "mixed": [], "verify": []}
    loads = []
    for _ in range(args.rounds):
        traces = {}
        for way, extra in (("silent", ["--no-draw"]), ("mixed", ["--no-draw", "--mix"])):
            game = tempfile.mkdtemp(prefix="qm-silent-")
            os.makedirs(os.path.join(game, "data", "sd"))
            os.symlink(os.path.join(run_dir, "data.zq"), os.path.join(game, "data.zq"))
            out, wall, cpu = timed([qmtool, "run", game, "--keys", args.keys, "--trace", "--frames",
                                    str(frames)] + extra)
            traces[way] = out.stdout
            figures[way].append((wall, cpu))
            if way == "silent":
                out, wall, cpu = timed([qmtool, "replay-verify", game])
                if out.returncode != 0:
                    raise SystemExit("replay-verify failed: " + out.stdout)
                figures["verify"].append((wall, cpu))
            shutil.rmtree(game, ignore_errors=True)
        if traces["silent"] != traces["mixed"]:
            raise SystemExit("the traces differ")
        loads.append(os.getloadavg()[0])
    med = {k: (statistics.median(w for w, _ in v), statistics.median(c for _, c in v)) for k, v in figures.items()}
    print("%s, %d frames, %d rounds, load average %.1f-%.1f (2 cores)" %
          (os.path.basename(args.keys), frames, args.rounds, min(loads), max(loads)))
    print("%-32s %8s %8s %10s" % ("", "wall s", "cpu s", "frames/s"))
    names = {"mixed": "run --no-draw --mix (mixed)", "silent": "run --no-draw (measured)",
             "verify": "replay-verify (measured)"}
    for k in ("mixed", "silent", "verify"):
        print("%-32s %8.3f %8.3f %10.0f" % (names[k], med[k][0], med[k][1], frames / med[k][0]))
    print("mixed / measured: %.1fx wall, %.1fx cpu; measured / replay-verify: %.2fx wall, %.2fx cpu" %
          (med["mixed"][0] / med["silent"][0], med["mixed"][1] / med["silent"][1],
           med["silent"][0] / med["verify"][0], med["silent"][1] / med["verify"][1]))


if __name__ == "__main__":
    main()
