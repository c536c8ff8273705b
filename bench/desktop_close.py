#!/usr/bin/env python3
"""How long the real game takes to end after its window is closed, side by
side with a minimal SDL2 program in one run (bench/present_anchor: `surface`,
a window alone, and `sound`, with a sound device open that it closes as
SDL2 programs do), under a private Xvfb and a private pulseaudio (null sink).

    bench/desktop_close.py BUILD_DIR [--rounds 10] [--before DIR]

BUILD_DIR is a release build tree (build/release): the game comes from its
run folder (QM_RUN_DIR, build/run next to it), the anchor from
BUILD_DIR/bench/present_anchor. --before DIR also runs the quillmarsh binary
kept in DIR (an older build) in the same rounds.

Each round starts each program, waits for its first picture and two seconds
more (the game's splash, its jingle playing), sends the close request a
window manager sends (WM_DELETE_WINDOW) and takes the time until the process
has ended, polled every millisecond. Prints the median, the lowest and the
highest of the rounds with the machine's load. A figure, not a test."""
import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import desktop  # noqa: E402
import xclient  # noqa: E402
import bench_paths  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build_dir")
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--before")
    args = ap.parse_args()
    desktop.need("Xvfb", "xdotool", "pulseaudio", "pactl")
    build = os.path.abspath(args.build_dir)
    run_dir = bench_paths.run_dir(build)
    anchor = os.path.join(build, "bench", "present_anchor")
    programs = [("game", os.path.join(run_dir, "quillmarsh"), []),
                ("anchor", anchor, ["surface"]),
                ("anchor+sound", anchor, ["sound"])]
    if args.before:
        programs.append(("before", os.path.join(os.path.abspath(args.before), "quillmarsh"), []))
    for _, path, _ in programs:
        if not os.path.exists(path):
            raise SystemExit("missing %s" % path)
    times = {name: [] for name, _, _ in programs}
    loads = []
    with desktop.Session("close") as s:
        s.start_x(1280, 1024)
        s.start_pulse()
        with xclient.Client(s.display) as x:
            for _ in range(args.rounds):
                for name, binary, extra in programs:
                    env = s.game_env(audio=None)
                    env["QM_STARTUP_TIMING"] = "1"
                    is_anchor = name.startswith("anchor")
                    folder = s.game_folder(run_dir) if not is_anchor else s.dir
                    proc = s.start_game(binary, folder, env, args=extra)
                    desktop.first_picture_line(proc)
                    window = s.window(proc) if not is_anchor else None
                    if window is None:
                        r = desktop.wait_for("the anchor's window", lambda: desktop.subprocess.run(
                            [desktop.find_tool("xdotool"), "search", "--onlyvisible", "--pid", str(proc.pid)],
                            env=s.x_env(), capture_output=True, text=True).stdout.split(), 10)
                        window = r[0]
                    time.sleep(2.0)
                    t0 = time.monotonic()
                    x.close(window)
                    while proc.poll() is None:
                        time.sleep(0.001)
                        if time.monotonic() - t0 > 20:
                            desktop.fail("%s still runs 20 s after the close request" % name)
                    times[name].append((time.monotonic() - t0) * 1000.0)
                    loads.append(os.getloadavg()[0])
    print("from the close request to the process's end, %d rounds, Xvfb and pulseaudio (null sink), "
          "load average %.1f-%.1f (2 cores)" % (args.rounds, min(loads), max(loads)))
    anchor = statistics.median(times["anchor"])
    for name, _, _ in programs:
        t = times[name]
        print("%-12s median %7.1f ms  lowest %7.1f  highest %7.1f  %.2fx the anchor" %
              (name, statistics.median(t), min(t), max(t), statistics.median(t) / anchor))


if __name__ == "__main__":
    main()
