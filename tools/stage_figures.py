#!/usr/bin/env python3
"""stage_figures.py: the solver's figures for every way the stage graph enters every stage, as a Markdown table."""
# For each entry: the shortest clear (fewest steps), and the clear with the
# most items (steps, items, frames) with its tightest press margin (the
# fewest frames on which one of its presses can be made and still reach it).
# Every clear keeps the runner alive and in the picture. The entries are
# those tests/stages checks (the hubs without naming an exit). A most-items
# search that runs past --timeout seconds is reported as unfinished; a
# shortest-clear search that does is replaced by the first clear found, its
# steps marked "<=".
#
#   tools/stage_figures.py --qmtool build/release/tools/qmtool/qmtool --game build/run [--jobs 2] [--only sl]
#       [--timeout 300]

import argparse
import concurrent.futures
import os
import re
import subprocess
import time

ROUTES = ["sr", "sg", "sb", "sy"]
VISITS = ["r", "g", "b", "y", "rg", "rb", "ry", "gb", "gy", "by", "rgb", "rgy", "rby", "gby"]


def entries(patterns):
    for stage in ROUTES:
        for mode in range(4):
            yield stage, f"--mode {mode}"
    yield "ss", ""
    for visited in VISITS:
        yield "s0", f"--visited {visited}"
    yield "s1", "--visited rgby"
    yield "s1", "--visited rgby --exit ."
    for stage in ["sx", "sz"]:
        for k in range(patterns):
            yield stage, f"--pattern {k}"
    yield "se", ""
    for seed in range(1, 25):
        yield "sl", f"--seed {seed * 7919}"


CLEAR = re.compile(r"^clear (\S) steps (\d+) items (\d+) frames (\d+)$", re.M)
MARGIN = re.compile(r"^# tightest press margin: (\d+) frames$", re.M)


def solve(qmtool, game, stage_dir, stage, flags, extra, timeout=None):
    start = time.monotonic()
    try:
        # No state budget: the timeout bounds the search instead.
        run = subprocess.run([qmtool, "stage-solve", os.path.join(stage_dir, stage + ".txt"), "--game", game,
                              "--in-picture", "--max-states", "0"] + flags.split() + extra,
                             capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "unfinished", time.monotonic() - start
    seconds = time.monotonic() - start
    clear = CLEAR.search(run.stdout)
    margin = MARGIN.search(run.stdout)
    if not clear:
        return None, seconds
    code, steps, items, frames = clear.groups()
    return (code, int(steps), int(items), int(frames), int(margin.group(1)) if margin else None), seconds


def row(args, stage_dir, entry):
    stage, flags = entry
    shortest, _ = solve(args.qmtool, args.game, stage_dir, stage, flags, ["--shortest", "--margin"], args.timeout)
    if shortest == "unfinished":  # the first clear found stands in, marked
        first, _ = solve(args.qmtool, args.game, stage_dir, stage, flags, ["--margin"])
        shortest = (first[0], f"<={first[1]}", first[2], first[3], first[4]) if first else None
    most, seconds = solve(args.qmtool, args.game, stage_dir, stage, flags, ["--most-items", "--margin"], args.timeout)
    def cells(r):
        if r == "unfinished":
            return f"(search unfinished after {args.timeout} s)"
        return f"{r[0]} {r[1]}/{r[2]}/{r[3]}" if r else "no clear"
    # A margin of 0 is a clear that needs no press at all.
    margins = [r[4] for r in (shortest, most) if r and r != "unfinished" and r[4]]
    margin = f"{min(margins)}" if margins else "-"
    return f"| {stage} | {flags or '-'} | {cells(shortest)} | {cells(most)} | {margin} | {seconds:.1f} |"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--qmtool", required=True)
    parser.add_argument("--game", required=True, help="the built game folder (its data set)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", help="only these stages, comma-separated")
    parser.add_argument("--timeout", type=float, default=300, help="seconds a most-items search may take")
    args = parser.parse_args()
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    stage_dir = os.path.join(source, "content", "data", "game")
    with open(os.path.join(stage_dir, "sxnum.txt")) as f:
        patterns = int(f.read().split()[0])
    todo = [e for e in entries(patterns) if not args.only or e[0] in args.only.split(",")]
    print("| stage | entered with | shortest clear: exit steps/items/frames | most items: exit steps/items/frames "
          "| tightest press margin (frames) | most-items search (s) |")
    print("|---|---|---|---|---|---|")
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for line in pool.map(lambda e: row(args, stage_dir, e), todo):
            print(line, flush=True)


if __name__ == "__main__":
    main()
