"""The web page in Debian's headless Chromium: from the splash through the
language select (the choice surviving a reload) and the title into the first
stage, each screen compared with the headless render of the same screen.
Then the whole game in each language, unpaced: a key script played in the
page gives the desktop's events and a replay that the desktop verifies, and
the desktop's replay of the same game, imported, plays the same events in
the page through to the staff roll. On the way: the notice about sound shows
until the first key, and importing another score table asks first, keeps
everything on Cancel and offers the replaced table for download on Replace.

usage: page_test.py PAGE_DIR QMTOOL RUN_DIR NODE_MODULES_DIR"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop  # noqa: E402

PAGE, QMTOOL, RUN_DIR, MODULES = (os.path.abspath(a) for a in sys.argv[1:5])

# The headless references: English chosen with Down, then Ok through the
# title, its menu and the two pages (frames as the game counts them).
# Then the opening novel scene, one press per command, and the first stage
# with the runner left to itself until it dies: the result screen.
KEYS = ("121 Down\n122 none\n131 Z\n132 none\n161 Z\n162 none\n191 Z\n192 none\n241 Z\n242 none\n"
        "271 Z\n272 none\n" + "".join("%d Z\n%d none\n" % (301 + 12 * k, 302 + 12 * k) for k in range(16)))
SCREENS = {"language": 119, "language-english": 128, "title-english": 155, "title-menu-english": 186,
           "how-to-english": 235, "purpose-english": 265, "result-english": 1070}

# In a game folder with saves: the title's menu, its score browser.
SCORES_KEYS = "121 Z\n122 none\n151 Z\n152 none\n181 Down\n182 none\n191 Z\n192 none\n"


WHOLE_KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stages", "keys", "ending_key.txt")
ENGLISH = "121 Down\n122 none\n131 Z\n132 none\n"
HEADLESS_CALENDAR = 1767225600  # 2026-01-01 00:00:00 UTC, where qmtool run's calendar starts
PLAYBACK_KEYS = SCORES_KEYS + "241 Z\n242 none\n"


def run_checked(args):
    r = subprocess.run(args, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        desktop.fail("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr))
    return r.stdout


def run_frames(script):
    """The frame count a whole-game script names ("run it for N frames")."""
    with open(script) as f:
        head = f.read(2048)
    m = re.search(r"run it for (\d+) frames", head)
    if not m:
        desktop.fail("%s does not say how many frames it runs" % script)
    return int(m.group(1))


def trace_lines(text, below=None):
    lines = [l for l in text.splitlines() if l.strip()]
    return [l for l in lines if below is None or int(l.split()[0]) < below]


def one_game(lines):
    """The events from the last start of a game run through its ending, with
    frames counted from that start."""
    starts = [i for i, l in enumerate(lines) if l.endswith(" scene GameRun")]
    ends = [i for i, l in enumerate(lines) if " ending " in l]
    if not starts or not ends:
        return []
    end = ends[-1]
    start = max(i for i in starts if i < end)
    base = int(lines[start].split()[0])
    return ["%d %s" % (int(l.split()[0]) - base, l.split(" ", 1)[1]) for l in lines[start:end + 1]]


def prepare_whole(work):
    """Desktop runs of the whole game in each language and the page's plan."""
    whole = os.path.join(work, "whole")
    shutil.rmtree(whole, ignore_errors=True)
    keys = os.path.join(whole, "keys")
    os.makedirs(keys)
    shutil.copy(WHOLE_KEYS, os.path.join(keys, "whole.txt"))
    with open(os.path.join(keys, "english.txt"), "w") as f:
        f.write(ENGLISH)
    with open(os.path.join(keys, "playback.txt"), "w") as f:
        f.write(PLAYBACK_KEYS)
    frames = run_frames(WHOLE_KEYS)
    plan = []
    for name, prepare in (("japanese", []), ("english", [{"keys": "english.txt", "frames": 140}])):
        game = os.path.join(whole, name, "desktop")
        os.makedirs(os.path.join(game, "data", "sd"))
        os.symlink(os.path.join(RUN_DIR, "data.zq"), os.path.join(game, "data.zq"))
        for p in prepare:
            run_checked([QMTOOL, "run", game, "--keys", os.path.join(keys, p["keys"]),
                                 "--frames", str(p["frames"]), "--no-draw"])
        trace = run_checked([QMTOOL, "run", game, "--keys", WHOLE_KEYS, "--trace", "--no-draw",
                                     "--frames", str(frames)])
        with open(os.path.join(whole, name, "desktop-events.txt"), "w") as f:
            f.write(trace)
        plan.append({"name": name, "prepare": prepare, "keys": "whole.txt", "frames": frames,
                     "importDir": os.path.join(game, "data", "sd"), "playbackKeys": "playback.txt"})
    # The headless backend's calendar: the same seconds give the same seeds.
    with open(os.path.join(whole, "plan.json"), "w") as f:
        json.dump({"calendar": HEADLESS_CALENDAR, "runs": plan}, f)
    return whole, plan


def scores(folder):
    out = run_checked([QMTOOL, "scores", folder])
    return [l.split()[1] for l in out.splitlines() if l.strip()]


def check_whole(whole, plan, out):
    for run in plan:
        name, frames = run["name"], run["frames"]
        here = os.path.join(out, "whole", name)
        with open(os.path.join(whole, name, "desktop-events.txt")) as f:
            want = trace_lines(f.read(), frames)
        with open(os.path.join(here, "events.txt")) as f:
            have = trace_lines(f.read(), frames)
        if not any(" ending " in l for l in want):
            desktop.fail("%s: the desktop's game never reached its ending" % name)
        if have != want:
            diff = next((i for i, (a, b) in enumerate(zip(have, want)) if a != b), min(len(have), len(want)))
            desktop.fail("%s: the page's events differ from the desktop's at line %d: page %r, desktop %r" %
                         (name, diff + 1, have[diff:diff + 3], want[diff:diff + 3]))
        # The page's saves: its replay verifies on the desktop, its table matches.
        played = os.path.join(here, "game")
        os.makedirs(os.path.join(played, "data"))
        shutil.copytree(os.path.join(here, "sd"), os.path.join(played, "data", "sd"))
        os.symlink(os.path.join(RUN_DIR, "data.zq"), os.path.join(played, "data.zq"))
        v = subprocess.run([QMTOOL, "replay-verify", played], capture_output=True, text=True, timeout=600)
        if v.returncode != 0:
            desktop.fail("%s: the page's replay does not verify: %s%s" % (name, v.stdout, v.stderr))
        if scores(played) != scores(os.path.join(whole, name, "desktop")):
            desktop.fail("%s: the page's score table differs from the desktop's" % name)
        with open(os.path.join(here, "playback.txt")) as f:
            playback = one_game(trace_lines(f.read()))
        if not playback or playback != one_game(want):
            desktop.fail("%s: the desktop's replay played a different game in the page: %r vs %r" %
                         (name, playback[-3:], one_game(want)[-3:]))
        print("%s: the whole game (%d frames, %d events) the same in the page and on the desktop; "
              "replay-verify: %s; the desktop's replay played in the page to its ending" %
              (name, frames, len(want), v.stdout.strip().replace("\n", "; ")))


def main():
    chromium = os.environ.get("QM_CHROMIUM", "/usr/bin/chromium")
    # In CI (and under ./quill test, which installs everything) nothing is
    # skipped: a missing browser or page fails the test.
    missing = ("no Chromium at " + chromium if not os.path.exists(chromium) else
               "no Node.js" if not shutil.which("node") else
               "the page is not built (./quill web --no-serve)"
               if not os.path.exists(os.path.join(PAGE, "quillmarsh.wasm")) else None)
    if missing:
        print(("FAILED: " if os.environ.get("CI") else "skipped: ") + missing)
        sys.exit(1 if os.environ.get("CI") else 77)
    keep = os.environ.get("QM_WEB_TEST_OUT")
    work = keep or tempfile.mkdtemp(prefix="qm-web-")
    os.makedirs(work, exist_ok=True)
    folder = os.path.join(work, "game")
    os.makedirs(os.path.join(folder, "data", "sd"), exist_ok=True)
    if not os.path.exists(os.path.join(folder, "data.zq")):
        os.symlink(os.path.join(RUN_DIR, "data.zq"), os.path.join(folder, "data.zq"))
    refs = os.path.join(work, "refs")
    os.makedirs(refs, exist_ok=True)
    desktop.headless_shots(QMTOOL, folder, KEYS, SCREENS, refs)
    # That run's saves, imported into the page: its score browser shows them
    # as the headless one does, and plays the desktop's replay to its end.
    imported = os.path.join(work, "imported")
    shutil.rmtree(imported, ignore_errors=True)
    shutil.copytree(folder, imported, symlinks=True)
    desktop.headless_shots(QMTOOL, imported, SCORES_KEYS, {"scores": 240}, refs)
    out = os.path.join(work, "browser")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ, NODE_PATH=MODULES, QM_CHROMIUM=chromium)
    driver = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_driver.mjs")
    # ES modules ignore NODE_PATH: run the driver from beside its modules.
    local = os.path.join(os.path.dirname(MODULES), "page_driver.mjs")
    shutil.copy(driver, local)
    whole, plan = prepare_whole(work)
    r = subprocess.run(["node", local, PAGE, refs, out, os.path.join(folder, "data", "sd"), whole], env=env,
                       timeout=3600)
    with open(os.path.join(out, "result.json")) as f:
        result = json.load(f)
    for name, s in result.get("screens", {}).items():
        print("%s: mean difference %.4f%s" % (name, s["difference"], " (missed)" if s.get("missed") else ""))
    print("first frame %.0f ms after navigation; %s frames a second in the stage, main thread busy %.0f %%" %
          (result.get("firstFrameMs", -1), result.get("stageFps"), 100 * result.get("stageBusy", 0)))
    print("sound: %s" % result.get("audio"))
    print("sound notice before the first key: %s" % result.get("soundNotice"))
    print("import question: %r; replaced table downloaded: %s" %
          (result.get("importQuestion"), result.get("replacedDownloads")))
    for name, w in result.get("whole", {}).items():
        print("%s: %d frames in %.0f s unpaced (%.0f frames a second); the replay to its staff roll in %.0f s" %
              (name, w["frames"], w["seconds"], w["framesPerSecond"], w["playbackSeconds"]))
    if r.returncode != 0:
        desktop.fail(result.get("failure", "the driver failed"))
    # The game recorded in the page replays to its score on the desktop's tools.
    played = os.path.join(work, "played")
    shutil.rmtree(played, ignore_errors=True)
    shutil.copytree(os.path.join(out, "sd"), os.path.join(played, "data", "sd"))
    os.symlink(os.path.join(RUN_DIR, "data.zq"), os.path.join(played, "data.zq"))
    v = subprocess.run([QMTOOL, "replay-verify", played], capture_output=True, text=True, timeout=300)
    print("replay-verify: " + v.stdout.strip().replace("\n", "; "))
    if v.returncode != 0:
        desktop.fail("the page's replay does not verify: " + v.stdout + v.stderr)
    check_whole(whole, plan, out)
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")


main()
