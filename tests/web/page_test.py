"""The web page in Debian's headless Chromium: from the splash through the
language select (the choice surviving a reload) and the title into the first
stage, each screen compared with the headless render of the same screen.

usage: page_test.py PAGE_DIR QMTOOL RUN_DIR NODE_MODULES_DIR"""
import json
import os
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


def main():
    chromium = os.environ.get("QM_CHROMIUM", "/usr/bin/chromium")
    if not os.path.exists(chromium) or not shutil.which("node"):
        print("skipped: no Chromium or Node.js")
        sys.exit(77)
    if not os.path.exists(os.path.join(PAGE, "quillmarsh.wasm")):
        print("skipped: the page is not built (./quill web --no-serve)")
        sys.exit(77)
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
    r = subprocess.run(["node", local, PAGE, refs, out, os.path.join(folder, "data", "sd")], env=env, timeout=900)
    with open(os.path.join(out, "result.json")) as f:
        result = json.load(f)
    for name, s in result.get("screens", {}).items():
        print("%s: mean difference %.4f%s" % (name, s["difference"], " (missed)" if s.get("missed") else ""))
    print("first frame %.0f ms after navigation; %s frames a second in the stage, main thread busy %.0f %%" %
          (result.get("firstFrameMs", -1), result.get("stageFps"), 100 * result.get("stageBusy", 0)))
    print("sound: %s" % result.get("audio"))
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
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")


main()
