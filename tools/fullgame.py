#!/usr/bin/env python3
"""fullgame.py: composes the key script of a whole game, stage by stage, from stage-solve's solutions."""
# The game is played for real (qmtool run --trace) after every added stage, so
# each stage is solved from the state the game actually reached: score, routes
# visited, hub items taken, the mode picked, the trial pattern drawn. Every
# clear keeps the runner alive and in the picture (stage-solve --in-picture).
#
#   tools/fullgame.py --qmtool build/release/tools/qmtool/qmtool --data build/run/data.zq \
#       --ending key|qoo --out tests/stages/keys/ending_key.txt

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The front end up to the first stage: language, title prompt, menu start,
# the two pages and the opening novel scene's sixteen commands (as
# tests/scenes/keys/journey.txt times them).
FRONT_END = [(121, "Z"), (151, "Z"), (181, "Z"), (231, "Z"), (261, "Z")] + [(281 + 12 * k, "Z") for k in range(16)]

ROUTES = "rgby"
ROUTE_STAGE = {"r": "sr", "g": "sg", "b": "sb", "y": "sy"}
# Modes in the order they are tried when free: the plain one first.
MODE_PREFERENCE = [0, 2, 3, 1]


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


class Game:
    def __init__(self, qmtool, data, source):
        self.qmtool = qmtool
        self.data = os.path.abspath(data)
        self.stage_dir = os.path.join(source, "content", "data", "game")
        self.work = tempfile.mkdtemp(prefix="fullgame")
        self.keys = []  # (frame, key) presses; each is released the next frame
        self.solve_game = os.path.join(self.work, "solvegame")
        os.makedirs(os.path.join(self.solve_game, "data", "sd"))
        os.symlink(self.data, os.path.join(self.solve_game, "data.zq"))

    def script_text(self, keys=None):
        lines = []
        for frame, key in sorted(keys if keys is not None else self.keys):
            lines.append("%d %s" % (frame, key))
            lines.append("%d none" % (frame + 1))
        return "\n".join(lines) + "\n"

    def run(self, keys=None, frames=None):
        """Plays the script in a fresh game folder; returns the trace lines as (frame, kind, rest)."""
        if frames is None:
            # Long enough for the next stage to start, or for the staff roll to run out.
            frames = max(f for f, _ in (keys if keys is not None else self.keys)) + 8000
        game = os.path.join(self.work, "game")
        shutil.rmtree(game, ignore_errors=True)
        os.makedirs(os.path.join(game, "data", "sd"))
        os.symlink(self.data, os.path.join(game, "data.zq"))
        script = os.path.join(self.work, "keys.txt")
        with open(script, "w") as f:
            f.write(self.script_text(keys))
        out = subprocess.run([self.qmtool, "run", game, "--keys", script, "--trace", "--no-draw", "--frames", str(frames)],
                             capture_output=True, text=True).stdout
        trace = []
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) >= 2 and parts[0].isdigit():
                trace.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else ""))
        return trace

    def solve(self, stage, mode, visited, taken, score, exit_code=None, pattern=None):
        args = [self.qmtool, "stage-solve", os.path.join(self.stage_dir, stage + ".txt"), "--game", self.solve_game,
                "--mode", str(mode), "--score", str(score), "--in-picture"]
        if visited:
            args += ["--visited", visited]
        if taken:
            args += ["--taken", ",".join(str(s) for s in sorted(taken))]
        if exit_code:
            args += ["--exit", exit_code]
        if pattern is not None:
            args += ["--pattern", str(pattern)]
        r = subprocess.run(args, capture_output=True, text=True)
        if r.returncode != 0:
            return None
        lines = r.stdout.splitlines()
        m = re.match(r"clear (\S) steps (\d+) items (\d+) frames (\d+)", lines[0])
        hub = set()
        presses = []
        for line in lines[1:]:
            if line.startswith("# hub items taken:"):
                hub = {int(s) for s in line.split(":")[1].split()}
                continue
            frame, key = line.split()
            if key != "none":
                presses.append((int(frame), key))
        return {"code": m.group(1), "items": int(m.group(3)), "frames": int(m.group(4)), "hub": hub, "presses": presses}


class State:
    """What the trace says the run has reached."""

    def __init__(self, trace):
        self.score = 0
        self.score_at_stage = 0
        self.visited = ""
        self.visits = {code: 0 for code in ROUTES}
        self.stage = None
        self.stage_frame = None
        self.last = trace[-1] if trace else None
        self.exits = []
        self.all_exits = []
        self.ending = None
        self.dead = False
        self.modes = []
        self.result_frame = None
        for frame, kind, rest in trace:
            if kind == "item" and self.ending is None:
                # Items after the ending belong to the title's demo.
                self.score = int(rest)
            elif kind == "stage" and self.ending is None:
                self.score_at_stage = self.score
                self.stage = os.path.splitext(os.path.basename(rest))[0]
                self.stage_frame = frame
                self.exits = []
                for code, name in ROUTE_STAGE.items():
                    if self.stage == name:
                        self.visits[code] += 1
                        if code not in self.visited:
                            self.visited += code
            elif kind == "exit":
                self.exits.append((frame, rest))
                self.all_exits.append((frame, rest))
            elif kind == "ending" and self.ending is None:
                self.ending = (frame, rest)
            elif kind == "death":
                self.dead = True
            elif kind == "mode":
                self.modes.append((frame, int(rest)))
            elif kind == "scene" and rest == "ScoreResultScene":
                self.result_frame = frame


def compose(game, ending, shift):
    game.keys = list(FRONT_END)
    taken = set()
    mode_used = [False] * 4
    hub_stages = {"ss", "s0", "s1"}
    last_start = None
    while True:
        st = State(game.run())
        # The idle runner may take s1's last item by itself: that counts only
        # when it is the ending wanted.
        if st.ending and st.ending[1].endswith("ending_%s.jpg" % ending):
            return st
        if st.stage is None or st.stage_frame == last_start:
            raise SystemExit("the last solution did not replay (see --shift): %s" % (st.last,))
        last_start = st.stage_frame
        start = st.stage_frame + shift
        stage, visited, score = st.stage, "".join(sorted(st.visited)), st.score_at_stage
        log("stage %s at %d score %d visited %s taken %s" % (stage, st.stage_frame, score, visited, sorted(taken)))
        if stage in hub_stages:
            if stage == "s1" and (ending == "key" or score >= 50):
                wanted = ["."]
            else:
                # The routes visited least first, so a long game goes round all four.
                wanted = sorted(ROUTES, key=lambda c: (st.visits[c], ROUTES.index(c)))
            sol = None
            for code in wanted:
                sol = game.solve(stage, 0, visited, taken, score, exit_code=code)
                if sol:
                    break
            if not sol:
                raise SystemExit("no clear of %s toward %s" % (stage, wanted))
            taken |= sol["hub"]
            game.keys += [(start + f, k) for f, k in sol["presses"]]
            if sol["code"] in ROUTES:
                choose_mode(game, st, sol, start, mode_used, score + sol["items"])
        elif stage in ROUTE_STAGE.values():
            mode = st.modes[-1][1]
            sol = game.solve(stage, mode, visited, taken, score, exit_code="x")
            if not sol:
                raise SystemExit("no clear of %s in mode %d" % (stage, mode))
            game.keys += [(start + f, k) for f, k in sol["presses"]]
        elif stage == "sx":
            found = False
            for pattern in range(8):
                sol = game.solve(stage, 0, visited, taken, score, exit_code="0", pattern=pattern)
                if not sol:
                    continue
                trial = game.keys + [(start + f, k) for f, k in sol["presses"]]
                after = State(game.run(trial, frames=start + sol["frames"] + 10))
                if (start + sol["frames"], "0") in after.all_exits or any(c == "0" for f, c in after.all_exits if f > start):
                    game.keys = trial
                    found = True
                    log("  trial pattern %d" % pattern)
                    break
            if not found:
                raise SystemExit("no trial pattern replays")
        else:
            raise SystemExit("unexpected stage %s" % stage)
        log("  cleared %s via %s items %d frames %d" % (stage, sol["code"], sol["items"], sol["frames"]))


def choose_mode(game, st, sol, start, mode_used, score_then):
    """Keys for the mode select after a route exit: the first free mode the route clears in."""
    exit_frame = start + sol["frames"]
    if score_then == 0:
        mode_used[:] = [True, False, True, True]
    elif all(mode_used):
        mode_used[:] = [False] * 4
    free = [m for m in MODE_PREFERENCE if not mode_used[m]]
    mode = free[0]
    mode_used[mode] = True
    frame = exit_frame + 4
    for _ in range(mode):
        game.keys.append((frame, "Down"))
        frame += 2
    game.keys.append((frame, "Z"))
    # The announcement is cut short once its fade-in is over.
    game.keys.append((frame + 20, "Z"))


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--qmtool", required=True)
    p.add_argument("--data", required=True, help="the built data.zq")
    p.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p.add_argument("--ending", choices=["key", "qoo"], required=True)
    p.add_argument("--shift", type=int, default=0, help="solver frame 0 = trace stage frame + SHIFT")
    p.add_argument("--out", required=True)
    a = p.parse_args()
    game = Game(os.path.abspath(a.qmtool), a.data, a.source)
    st = compose(game, a.ending, a.shift)
    # The staff roll runs out by itself; the result screen takes Ok.
    trace = game.run()
    st = State(trace)
    if st.result_frame is None:
        raise SystemExit("no result screen after the ending")
    game.keys.append((st.result_frame + 6, "Z"))
    st = State(game.run())
    end_frame = st.result_frame + 30
    stages = [rest for _, kind, rest in game.run(frames=end_frame) if kind == "stage"]
    with open(a.out, "w") as f:
        f.write("# A whole game to %s: generated by tools/fullgame.py from stage-solve's solutions;\n"
                "# regenerate with: tools/fullgame.py --qmtool build/release/tools/qmtool/qmtool --data build/run/data.zq --ending %s --out THIS_FILE\n"
                "# score %d, ending at frame %d, result screen at frame %d; run it for %d frames.\n"
                "# stages: %s\n" % (st.ending[1], a.ending, st.score, st.ending[0], st.result_frame, end_frame,
                                    " ".join(os.path.splitext(os.path.basename(s))[0] for s in stages)))
        f.write(game.script_text())
    log("ending %s score %d frames %d" % (st.ending[1], st.score, end_frame))


if __name__ == "__main__":
    main()
