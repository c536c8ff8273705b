#!/usr/bin/env python3
"""The frame period the real game holds on a desktop, quiet and beside two
busy processes, under a private Xvfb, side by side with an older build
(today's pacing) in the same run.

    bench/frame_pacing.py BUILD_DIR --before DIR [--seconds 60] [--rounds 1]
                          [--size 1280x1024]

BUILD_DIR is a release build tree (build/release): the game comes from its
run folder (QM_RUN_DIR, build/run next to it). --before DIR runs the
quillmarsh binary kept in DIR as well (an older build, same data set).

Each configuration starts the game, goes past the splash and the language
choice to the title and takes the times at which the pictures reach the
window for SECONDS (the game reports each one with QM_STARTUP_TIMING=N,
read on the boot clock). It prints the mean period between pictures, its
spread (standard deviation, 10th and 90th percentiles, the longest) and the
frame-rate readout the game would show (pictures in each whole second, as a
percentage of 33), with the machine's load. "busy" runs two processes that
spin without end beside the game (`sh -c 'while :; do :; done'`), started
before the game and stopped after it.

A figure, not a test: nothing here fails on a slow machine."""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import desktop  # noqa: E402
import bench_paths  # noqa: E402


def picture_times(game):
    """Boot-clock seconds of every picture the game has reported so far."""
    game.errlog.flush()
    times = []
    with open(game.errlog.name) as f:
        for line in f:
            if " shown " in line and "boot clock " in line:
                times.append(float(line.split("boot clock ")[1].split()[0]))
    return times


def summary(times):
    gaps = [(b - a) * 1000.0 for a, b in zip(times, times[1:])]
    gaps_sorted = sorted(gaps)
    pct = lambda q: gaps_sorted[min(len(gaps_sorted) - 1, int(q * len(gaps_sorted)))]
    # The readout: pictures in each whole second of the window.
    per_second = []
    start = times[0]
    while start + 1.0 <= times[-1]:
        per_second.append(sum(1 for t in times if start <= t < start + 1.0))
        start += 1.0
    return {
        "frames": len(gaps),
        "mean": statistics.mean(gaps),
        "sd": statistics.pstdev(gaps),
        "p10": pct(0.10),
        "p90": pct(0.90),
        "max": gaps_sorted[-1],
        "readout_min": min(per_second) * 100.0 / 33 if per_second else 0,
        "readout_mean": statistics.mean(per_second) * 100.0 / 33 if per_second else 0,
    }


def spinners(n):
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(n)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build_dir")
    ap.add_argument("--before", help="folder holding an older quillmarsh binary (today's pacing)")
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--size", default="1280x1024")
    args = ap.parse_args()
    desktop.need("Xvfb", "xdotool")
    build = os.path.abspath(args.build_dir)
    run_dir = bench_paths.run_dir(build)
    games = [("now", os.path.join(run_dir, "quillmarsh"))]
    if args.before:
        games.append(("before", os.path.join(os.path.abspath(args.before), "quillmarsh")))
    for _, path in games:
        if not os.path.exists(path):
            raise SystemExit("missing %s" % path)
    w, h = (int(v) for v in args.size.split("x"))
    results = {}
    loads = []
    with desktop.Session("pacing") as s:
        s.start_x(w, h)
        for _ in range(args.rounds):
            for load in ("quiet", "busy"):
                for name, binary in games:
                    busy = spinners(2) if load == "busy" else []
                    try:
                        env = s.game_env()
                        env["QM_STARTUP_TIMING"] = "1000000"
                        game = s.start_game(binary, s.game_folder(run_dir), env)
                        s.window(game)
                        time.sleep(5.5)  # the splash
                        s.key("z")       # the first language
                        time.sleep(3)    # the title's fade-in
                        begin = len(picture_times(game))
                        time.sleep(args.seconds)
                        loads.append(os.getloadavg()[0])
                        times = picture_times(game)[begin:]
                        if game.poll() is not None:
                            desktop.fail("ended while measured: " + desktop.game_errors(game))
                        s.stop(game)
                    finally:
                        for p in busy:
                            p.kill()
                            p.wait()
                    results.setdefault((name, load), []).append(summary(times))
    print("frame period at the title over %.0f s, Xvfb %s, load average %.1f-%.1f (2 cores)" %
          (args.seconds, args.size, min(loads), max(loads)))
    print("%-7s %-6s %7s %9s %7s %7s %7s %7s %9s %9s" %
          ("build", "load", "frames", "mean ms", "sd", "p10", "p90", "max", "readout", "lowest"))
    quiet_mean = {}
    for (name, load), rs in sorted(results.items(), key=lambda kv: (kv[0][0] != "now", kv[0][1] != "quiet")):
        m = {k: statistics.median(r[k] for r in rs) for k in rs[0]}
        if load == "quiet":
            quiet_mean[name] = m["mean"]
        rel = ""
        if name in quiet_mean and load != "quiet":
            rel = "  %+.2f %% of quiet" % (100.0 * (m["mean"] / quiet_mean[name] - 1))
        print("%-7s %-6s %7d %9.3f %7.2f %7.2f %7.2f %7.1f %8.1f%% %8.1f%%%s" %
              (name, load, m["frames"], m["mean"], m["sd"], m["p10"], m["p90"], m["max"], m["readout_mean"],
               m["readout_min"], rel))


if __name__ == "__main__":
    main()
