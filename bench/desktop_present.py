#!/usr/bin/env python3
"""What presenting costs the real game on a desktop without a GPU, side by
side with a minimal SDL2 program (bench/present_anchor.cpp) in one run, under
a private Xvfb whose screen the full-screen window covers.

    bench/desktop_present.py BUILD_DIR [--seconds 30] [--stage-seconds 8] [--rounds 3]
                             [--startups 10] [--size 1280x1024] [--before DIR]

BUILD_DIR is a release build tree (build/release): the game comes from
its run folder (QM_RUN_DIR, build/run next to it), the anchor from
BUILD_DIR/bench/present_anchor. --before DIR also runs the quillmarsh binary
kept in DIR (an older build, left to choose its own way) in the same rounds,
for figures before and after a change.

Each configuration runs for SECONDS and is measured by the CPU time the
kernel counts for the process (utime + stime from /proc/PID/stat) and for the
X server, over the same wall time: shares of one core, so other work on the
machine slows but hardly skews them. Every round runs every configuration
once; the medians of the rounds are printed, with the machine's load.

- the game at the title (the prompt, the title menu opening and closing):
  the surface way and the accelerated way (QM_PRESENT)
- the game in a running stage (the first one of a game, reached by keys),
  for at most STAGE_SECONDS: steered by nobody its runner is lost about 10 s
  after the keys that reach it, and a longer window would measure the score
  screen
- the anchor: the game's accelerated SDL calls, the cheapest surface present,
  and the enlargement alone in memory (no window: the floor)

Then start-up: from the spawn to the first picture shown (the programs
report it with QM_STARTUP_TIMING), median of STARTUPS runs each, and the
game's peak memory (VmHWM) at the title and in the stage on each way.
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

HZ = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def machine_busy():
    """Busy and total jiffies of the whole machine (all cores)."""
    with open("/proc/stat") as f:
        v = [int(x) for x in f.readline().split()[1:]]
    idle = v[3] + v[4]
    return sum(v) - idle, sum(v)


def first_picture(proc, began):
    """Milliseconds from `began` (boot clock) to the first picture shown."""
    l = desktop.first_picture_line(proc)
    return (float(l.split("boot clock ")[1].split()[0]) - began) * 1000


class Bench:
    def __init__(self, args, session):
        self.a, self.s = args, session
        build = os.path.abspath(args.build_dir)
        self.run_dir = bench_paths.run_dir(build)
        self.game = os.path.join(self.run_dir, "quillmarsh")
        self.before = os.path.join(os.path.abspath(args.before), "quillmarsh") if args.before else None
        self.anchor = os.path.join(build, "bench", "present_anchor")
        for p in (self.game, self.anchor, os.path.join(self.run_dir, "data.zq"), self.before or self.game):
            if not os.path.exists(p):
                raise SystemExit("missing %s (build the release preset first)" % p)

    def env(self, path=None, timing=False):
        env = self.s.game_env()
        env.pop("QM_PRESENT", None)
        if path:
            env["QM_PRESENT"] = path
        if timing:
            env["QM_STARTUP_TIMING"] = "1"
        return env

    def start_game(self, path, timing=False):
        """`path`: a QM_PRESENT value, None to let the game choose, "before" for the older binary."""
        if path == "before":
            return self.s.start_game(self.before, self.s.game_folder(self.run_dir), self.env(None, timing))
        return self.s.start_game(self.game, self.s.game_folder(self.run_dir), self.env(path, timing))

    def start_anchor(self, mode, timing=False):
        return self.s.start_game(self.anchor, self.s.dir, self.env(None, timing), args=[mode])

    def measure(self, proc, seconds=None):
        """Shares of one core: the process, the X server, over the same time."""
        x = self.s.x_proc.pid
        p0, x0, t0 = cpu_ticks(proc.pid), cpu_ticks(x), time.monotonic()
        time.sleep(seconds or self.a.seconds)
        p1, x1, t1 = cpu_ticks(proc.pid), cpu_ticks(x), time.monotonic()
        if proc.poll() is not None:
            desktop.fail("ended while measured: " + desktop.game_errors(proc))
        return 100.0 * (p1 - p0) / HZ / (t1 - t0), 100.0 * (x1 - x0) / HZ / (t1 - t0)

    def end(self, proc):
        self.s.stop(proc)

    def to_title(self, game):
        self.s.window(game)
        time.sleep(5.5)  # the splash (115 frames)
        self.s.key("z")  # the first language
        time.sleep(2)    # the title's fade-in

    def to_stage(self, game):
        # From the title: see tests/scenes/keys/journey.txt.
        self.s.key("z")  # prompt -> menu
        time.sleep(1)
        self.s.key("z")  # start
        time.sleep(2)
        for _ in range(2):  # the purpose and how-to pages
            self.s.key("z")
            time.sleep(1.5)
        for _ in range(18):  # the opening novel scene: sixteen commands, and a margin
            self.s.key("z")
            time.sleep(0.3)
        time.sleep(2)

    def game_round(self, path):
        game = self.start_game(path)
        self.to_title(game)
        title = self.measure(game)
        title_peak = peak_kib(game.pid)
        self.to_stage(game)
        # Nobody steers: the runner is lost about 13 s after the stage starts,
        # and the score screen follows. Only the stage's own time is measured.
        stage = self.measure(game, min(self.a.seconds, self.a.stage_seconds))
        stage_peak = peak_kib(game.pid)
        # What was measured, to look at: the screen at the end of the stage's time.
        shot = self.s.screenshot("stage-%s" % (path or "auto"))
        keep = os.path.join(os.path.dirname(self.s.dir), "qm-present-stage-%s.png" % (path or "auto"))
        subprocess.run(["cp", shot, keep])
        self.end(game)
        return title, stage, title_peak, stage_peak

    def anchor_round(self, mode):
        proc = self.start_anchor(mode)
        time.sleep(1.0)
        got = self.measure(proc)
        self.end(proc)
        return got

    def startup(self, start):
        times = []
        for _ in range(self.a.startups):
            began = time.clock_gettime(time.CLOCK_BOOTTIME)
            proc = start()
            times.append(first_picture(proc, began))
            self.end(proc)
            time.sleep(0.3)
        return times


def fmt(pair):
    return "%6.2f %%  %6.2f %%  %6.2f %%" % (pair[0], pair[1], pair[0] + pair[1])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build_dir")
    ap.add_argument("--seconds", type=float, default=30.0)
    ap.add_argument("--stage-seconds", type=float, default=8.0,
                    help="the longest the stage is measured: it ends about 10 s after the keys that reach it")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--startups", type=int, default=10)
    ap.add_argument("--size", default="1280x1024")
    ap.add_argument("--before")
    ap.add_argument("--ways", default="surface,accelerated",
                    help="the game's presenting ways to measure (QM_PRESENT values; 'auto' leaves it unset)")
    args = ap.parse_args()
    desktop.need("Xvfb", "xdotool")
    width, height = (int(v) for v in args.size.split("x"))
    ways = [w for w in args.ways.split(",") if w] + (["before"] if args.before else [])

    with desktop.Session("present") as s:
        s.start_x(width, height)
        b = Bench(args, s)
        busy0, total0 = machine_busy()
        load0 = os.getloadavg()[0]
        results = {}

        def add(name, value):
            results.setdefault(name, []).append(value)

        for r in range(args.rounds):
            for way in ways:
                title, stage, title_peak, stage_peak = b.game_round(None if way == "auto" else way)
                add("game, title, " + way, title)
                add("game, stage, " + way, stage)
                add("peak title " + way, (title_peak / 1024.0, 0))
                add("peak stage " + way, (stage_peak / 1024.0, 0))
            for mode in ("game-calls", "surface", "memory"):
                add("anchor, " + mode, b.anchor_round(mode))
            print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)

        starts = {}
        for way in ways:
            starts["game, " + way] = b.startup(lambda w=way: b.start_game(None if w == "auto" else w, True))
        for mode in ("game-calls", "surface"):
            starts["anchor, " + mode] = b.startup(lambda m=mode: b.start_anchor(m, True))
        busy1, total1 = machine_busy()
        print("the screens at the end of each stage's time: %s" %
              os.path.join(os.path.dirname(s.dir), "qm-present-stage-*.png"))

        def med(name):
            rows = results[name]
            return statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)

        print("Xvfb %s, %d s each (the stage %d s), median of %d rounds; shares of one core (process, X server, both)" %
              (args.size, args.seconds, min(args.seconds, args.stage_seconds), args.rounds))
        print("machine: %d cores, %.0f %% busy over the run, load average %.1f at the start, %.1f at the end" %
              (os.cpu_count(), 100.0 * (busy1 - busy0) / max(1, total1 - total0), load0, os.getloadavg()[0]))
        print("%-34s %8s  %8s  %8s" % ("", "process", "X", "both"))
        for name in results:
            if name.startswith("peak"):
                continue
            print("%-34s %s   rounds: %s" % (name, fmt(med(name)),
                                             " ".join("%.2f+%.2f" % r for r in results[name])))
        cheapest = med("anchor, surface")
        for way in ways:
            for scene in ("title", "stage"):
                g = med("game, %s, %s" % (scene, way))
                print("ratio game %s %s / anchor surface: process %.2f, with X %.2f" %
                      (scene, way, g[0] / max(cheapest[0], 1e-9), (g[0] + g[1]) / max(sum(cheapest), 1e-9)))
        for way in ways:
            print("game peak memory (VmHWM), %s: title %.0f MiB, stage %.0f MiB" %
                  (way, med("peak title " + way)[0], med("peak stage " + way)[0]))
        print("start-up, spawn to the first picture shown (ms), %d runs each:" % args.startups)
        for name, times in starts.items():
            print("  %-22s median %4.0f  min %4.0f  max %4.0f" %
                  (name, statistics.median(times), min(times), max(times)))


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        raise SystemExit("FAIL: %s" % e)
