#!/usr/bin/env python3
"""Idle load of the real game (sdl backend) at the title and in its menu, in a
private Xvfb: the share of one core that the process uses (utime + stime of
/proc/PID/stat over wall time).

    bench/idle_cpu.py build/run/quillmarsh build/run [SECONDS]

The game is started in a fresh game folder, Z chooses the first language,
then the window (SECONDS, default 30) is measured: the title's prompt for the
first half, then Z opens the title's menu, which closes by itself after 330
frames (10.6 s) back to the prompt with a fresh idle count, so the demo never
starts. Prints the share for each phase and for the whole window. Presenting
through software GL on Xvfb is part of what is measured; a figure, not a test.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, in clock ticks


def free_display():
    for n in range(90, 200):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return ":%d" % n
    raise SystemExit("no free X display number")


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    binary, run_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit("%s is missing" % tool)
    work = tempfile.mkdtemp(prefix="qm_idle_")
    folder = os.path.join(work, "game")
    os.makedirs(os.path.join(folder, "data", "sd"))
    os.symlink(os.path.join(run_dir, "data.zq"), os.path.join(folder, "data.zq"))
    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    game = None
    try:
        time.sleep(1.5)
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=work, SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        xenv = dict(os.environ, DISPLAY=display)

        def key(name):
            subprocess.run(["xdotool", "keydown", name], env=xenv, check=True)
            time.sleep(0.12)
            subprocess.run(["xdotool", "keyup", name], env=xenv, check=True)

        game = subprocess.Popen([binary], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(5.0)  # the splash lasts 115 frames (3.7 s)
        key("z")         # the language select's first line
        time.sleep(1.5)  # the title's fade-in
        hz = os.sysconf("SC_CLK_TCK")
        marks = [("start", time.monotonic(), ticks(game.pid))]
        time.sleep(seconds / 2)
        marks.append(("prompt", time.monotonic(), ticks(game.pid)))
        key("z")         # prompt -> menu, left alone until it closes
        time.sleep(10.5)
        marks.append(("menu", time.monotonic(), ticks(game.pid)))
        time.sleep(max(0.0, seconds / 2 - 10.5))
        marks.append(("prompt again", time.monotonic(), ticks(game.pid)))
        if game.poll() is not None:
            raise SystemExit("the game ended early (status %d)" % game.returncode)
        for (_, t0, c0), (name, t1, c1) in zip(marks, marks[1:]):
            print("%-13s %5.1f s  %5.2f %% of one core" % (name, t1 - t0, 100.0 * (c1 - c0) / hz / (t1 - t0)))
        (_, t0, c0), (_, t1, c1) = marks[0], marks[-1]
        print("%-13s %5.1f s  %5.2f %% of one core" % ("whole", t1 - t0, 100.0 * (c1 - c0) / hz / (t1 - t0)))
    finally:
        for p in (game, xvfb):
            if p and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
