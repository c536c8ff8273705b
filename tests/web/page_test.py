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
KEYS = ("121 Down\n122 none\n131 Z\n132 none\n161 Z\n162 none\n191 Z\n192 none\n241 Z\n242 none\n")
SCREENS = {"language": 119, "language-english": 128, "title-english": 155, "title-menu-english": 186,
           "how-to-english": 235, "purpose-english": 265}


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
    out = os.path.join(work, "browser")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ, NODE_PATH=MODULES, QM_CHROMIUM=chromium)
    driver = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_driver.mjs")
    # ES modules ignore NODE_PATH: run the driver from beside its modules.
    local = os.path.join(os.path.dirname(MODULES), "page_driver.mjs")
    shutil.copy(driver, local)
    r = subprocess.run(["node", local, PAGE, refs, out], env=env, timeout=600)
    with open(os.path.join(out, "result.json")) as f:
        result = json.load(f)
    for name, s in result.get("screens", {}).items():
        print("%s: mean difference %.4f%s" % (name, s["difference"], " (missed)" if s.get("missed") else ""))
    print("first frame %.0f ms after navigation; %s stage frames in 4 s" %
          (result.get("firstFrameMs", -1), result.get("stageFramesIn4s")))
    if r.returncode != 0:
        desktop.fail(result.get("failure", "the driver failed"))
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")


main()
