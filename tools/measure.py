#!/usr/bin/env python3
"""Figures of the real game under a private Xvfb (and pulseaudio null sink):
start-up time and CPU use. Not tests: the numbers depend on the machine.

  tools/measure.py startup LAUNCHER [RUNS]   process start to the first picture shown (ms)
  tools/measure.py cpu LAUNCHER [SECONDS]    CPU use at the title and in the first stage

LAUNCHER is an installed bin/quillmarsh (it makes its game folder under a
temporary HOME) or a game binary run in a temporary game folder next to
build/run/data.zq."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import desktop  # noqa: E402


def launch(s, launcher, env, extra_env=None):
    home = tempfile.mkdtemp(prefix="home-", dir=s.dir)
    env = dict(env)
    env["HOME"] = home
    env.pop("XDG_DATA_HOME", None)
    env.update(extra_env or {})
    folder = home
    if not os.path.basename(os.path.dirname(launcher)) == "bin":
        folder = s.game_folder(os.path.join(ROOT, "build", "run"))
    return s.start_game(launcher, folder, env)


def close(s, game):
    subprocess.run([desktop.find_tool("xdotool"), "windowclose", s.window(game)], env=s.x_env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        game.wait(timeout=10)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()


def startup(launcher, runs):
    with desktop.Session("startup") as s:
        s.start_x(1280, 1024)
        env = s.game_env()
        times, ages = [], []
        for _ in range(runs):
            began = time.clock_gettime(time.CLOCK_BOOTTIME)
            game = launch(s, launcher, env, {"QM_STARTUP_TIMING": "1"})
            l = desktop.first_picture_line(game)
            shown = float(l.split("boot clock ")[1].split()[0])
            times.append((shown - began) * 1000)
            ages.append(float(l.split(" shown ")[1].split()[0]))
            close(s, game)
        print("start-up, spawn to first picture (ms), %d runs: min %.0f median %.0f max %.0f" %
              (runs, min(times), statistics.median(times), max(times)))
        print("  as the game itself reads it from its process start (10 ms ticks): min %.0f median %.0f max %.0f" %
              (min(ages), statistics.median(ages), max(ages)))
        print("  all: " + " ".join("%.0f" % t for t in times))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


def measure(game, seconds):
    c0, t0 = cpu_seconds(game.pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(game.pid), time.monotonic()
    if game.poll() is not None:
        desktop.fail("the game ended while measured")
    return 100.0 * (c1 - c0) / (t1 - t0)


def cpu(launcher, seconds):
    # The key presses that reach the first stage: see tests/scenes/keys/journey.txt.
    with desktop.Session("cpu") as s:
        s.start_x(1280, 1024)
        s.start_pulse()
        game = launch(s, launcher, s.game_env(audio="pulseaudio"))
        s.window(game)
        time.sleep(6)  # the splash (115 frames)
        s.key("z")  # language
        time.sleep(2)
        print("title: %.1f %% of one core over %d s" % (measure(game, seconds), seconds))
        s.key("z")  # prompt -> menu
        time.sleep(1)
        s.key("z")  # start
        time.sleep(2)
        for _ in range(2):  # the two pages
            s.key("z")
            time.sleep(1.5)
        for _ in range(7):  # the opening novel scene
            s.key("z")
            time.sleep(0.6)
        time.sleep(2)
        print("stage: %.1f %% of one core over %d s" % (measure(game, seconds), seconds))
        shot = s.screenshot("stage")
        keep = os.path.join(tempfile.gettempdir(), "qm-measure-stage.png")
        subprocess.run(["cp", shot, keep])
        print("  (the screen at the end: %s)" % keep)
        close(s, game)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("startup", "cpu"):
        print(__doc__)
        sys.exit(2)
    launcher = os.path.abspath(sys.argv[2])
    if sys.argv[1] == "startup":
        startup(launcher, int(sys.argv[3]) if len(sys.argv) > 3 else 10)
    else:
        cpu(launcher, int(sys.argv[3]) if len(sys.argv) > 3 else 30)


if __name__ == "__main__":
    main()
