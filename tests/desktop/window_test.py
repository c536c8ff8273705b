"""The real game in a real X server: Xvfb, key presses from xdotool, the
screen compared with the headless render of the same screens, the exit
status of each way out, and the failures a desktop can throw at it.

Run once for each way of presenting: WAY is "surface" (the window's own
pixels, no OpenGL) or "accelerated" (OpenGL, here Mesa's software one).

usage: window_test.py GAME QMTOOL RUN_DIR WAY"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import fail, wait_for  # noqa: E402

GAME, QMTOOL, RUN_DIR, WAY = sys.argv[1:5]
os.environ["QM_PRESENT"] = WAY  # the games started here inherit it
TOLERANCE = 0.03  # mean absolute difference, 0..1, after scaling back to 640x480

# The headless references: one run through the screens that hold still
# (frames as the game counts them; see tests/scenes/keys/journey.txt).
# The title's prompt blinks: both phases fall within the tolerance.
KEYS = ("121 Z\n122 none\n151 Z\n152 none\n181 Z\n182 none\n231 Z\n232 none\n261 Z\n262 none\n"
        "301 Escape\n303 none\n")
SCREENS = {"language": 119, "title": 145, "title-menu": 176, "how-to": 225, "purpose": 255, "pause-menu": 310}


def references(s):
    folder = s.game_folder(RUN_DIR)
    return desktop.headless_shots(QMTOOL, folder, KEYS, SCREENS, s.dir)


def wait_for_screen(s, game, name, ref, timeout=60):
    """Polls screenshots until one shows the reference screen."""
    best = [1.0]

    def matches():
        if game.poll() is not None:
            fail("the game ended (status %s) while waiting for %s: %s" % (game.returncode, name, desktop.game_errors(game)))
        d = desktop.mean_difference(s.screenshot(name), ref)
        best[0] = min(best[0], d)
        return d <= TOLERANCE
    try:
        wait_for("the %s screen" % name, matches, timeout, 0.5)
    except AssertionError:
        fail("the %s screen never showed (closest mean difference %.4f)" % (name, best[0]))
    print("%s: mean difference %.4f" % (name, best[0]))


def failure_line(args_env, cwd, expect, what, s):
    """Runs a copy that must refuse to start: status 1, one line on stderr."""
    start = time.monotonic()
    r = subprocess.run([GAME], cwd=cwd, env=args_env, capture_output=True, text=True, timeout=20)
    took = time.monotonic() - start
    lines = r.stderr.strip().splitlines()
    if r.returncode != 1 or len(lines) != 1 or expect not in lines[0]:
        fail("%s: status %d, stderr %r; expected status 1 and one line with %r" % (what, r.returncode, r.stderr, expect))
    # The deadline is a second; on a loaded machine allow some slack.
    if took > 3:
        fail("%s: took %.1f s to give up" % (what, took))
    print("%s: %r after %.2f s" % (what, lines[0], took))


def menu_exit_run(s, refs):
    """1280x1024: bars above and below. Language, title menu, exit item.
    A second copy is refused while this one runs."""
    s.start_x(1280, 1024)
    folder = s.game_folder(RUN_DIR)
    env = s.game_env()
    game = s.start_game(GAME, folder, env)
    s.window(game)
    wait_for_screen(s, game, "language", refs["language"])
    if desktop.uses_opengl(game) != (WAY == "accelerated"):
        fail("presenting %s, yet OpenGL is %sloaded" % (WAY, "" if WAY == "surface" else "not "))
    failure_line(env, s.game_folder(RUN_DIR), "already running", "second copy", s)
    # Another runtime folder escapes that lock, not the save folder's own.
    other_runtime = tempfile.mkdtemp(prefix="runtime-", dir=s.dir)
    failure_line(dict(env, XDG_RUNTIME_DIR=other_runtime), folder, "another copy of the game is using data/sd/",
                 "second copy on the same save folder, another runtime folder", s)
    s.key("z")
    wait_for_screen(s, game, "title", refs["title"])
    s.key("z")
    wait_for_screen(s, game, "title-menu", refs["title-menu"])
    s.key("Up")  # item 0 -> item 4, the exit
    s.key("z")
    desktop.expect_exit(game, 0, 10, "exit item")
    if not os.path.exists(os.path.join(folder, "data", "sd", "lng.zq")):
        fail("the language choice was not saved under data/sd/")


def pause_quit_run(s, refs):
    """1000x700, not a multiple of 640x480: bars at the sides, scaled picture.
    Into the first stage, Escape into the pause menu, quit."""
    s.start_x(1000, 700)
    folder = s.game_folder(RUN_DIR)
    game = s.start_game(GAME, folder, s.game_env())
    s.window(game)
    for screen in ("language", "title", "title-menu", "how-to", "purpose"):
        wait_for_screen(s, game, screen + "-1000x700", refs[screen])
        s.key("z")
    time.sleep(1.5)  # the run begins
    s.key("Escape")
    wait_for_screen(s, game, "pause-menu", refs["pause-menu"])
    s.key("Up")  # continue -> quit (wraps)
    s.key("z")
    desktop.expect_exit(game, 0, 10, "pause menu quit")


def close_and_silence_run(s, refs):
    """No sound device at all (the sound server named does not exist): the
    game says so once and runs silent; closing its window through the window
    system ends it with status 0."""
    folder = s.game_folder(RUN_DIR)
    env = s.game_env(audio="pulseaudio")
    env["PULSE_SERVER"] = "unix:" + os.path.join(s.dir, "no-such-server")
    env["PULSE_CLIENTCONFIG"] = os.path.join(s.dir, "client.conf")
    with open(env["PULSE_CLIENTCONFIG"], "w") as f:
        f.write("autospawn = no\n")
    game = s.start_game(GAME, folder, env)
    s.window(game)
    wait_for_screen(s, game, "language-silent", refs["language"])
    window = s.window(game)  # looked up again: SDL may have made the window anew for its renderer
    said = [l for l in desktop.game_errors(game).splitlines() if "no sound device" in l]
    if len(said) != 1:
        fail("expected one 'no sound device' line on stderr, got: %r" % desktop.game_errors(game))
    # xdotool destroys the window (as a dying window manager may); its own
    # status is not ours to judge (it reports the window gone once destroyed).
    desktop.close_window(s, game, "window closed", window)


def german_layout_run(s, refs):
    """A German keyboard: the key labelled Z (where a US keyboard has Y)
    confirms, the one labelled Y does nothing; Return and the keypad's Enter
    confirm too. Language screen, title, menu, exit item."""
    s.start_x(640, 480)
    subprocess.run([desktop.find_tool("setxkbmap"), "-display", s.display, "de"], check=True)
    folder = s.game_folder(RUN_DIR)
    game = s.start_game(GAME, folder, s.game_env())
    s.window(game)
    wait_for_screen(s, game, "language-de", refs["language"])
    s.key("y")
    time.sleep(0.5)
    if desktop.mean_difference(s.screenshot("language-after-y"), refs["language"]) > TOLERANCE:
        fail("the key labelled Y left the language screen")
    s.key("z")
    wait_for_screen(s, game, "title-de", refs["title"])
    s.key("Return")
    wait_for_screen(s, game, "title-menu-de", refs["title-menu"])
    s.key("Up")  # item 0 -> item 4, the exit
    s.key("KP_Enter")
    desktop.expect_exit(game, 0, 10, "exit item chosen with the keypad's Enter")


def no_display(s):
    env = s.game_env()
    env.pop("DISPLAY", None)
    failure_line(env, s.game_folder(RUN_DIR), "no display: ", "no display at all", s)
    env["DISPLAY"] = ":%d" % 4000  # a display nobody serves
    failure_line(env, s.game_folder(RUN_DIR), "no display: ", "unreachable display", s)


def main():
    desktop.need("Xvfb", "xdotool", "xwd", "convert", "compare", "setxkbmap")
    if not os.path.exists(os.path.join(RUN_DIR, "data.zq")):
        print("SKIP: no built data set at %s" % RUN_DIR)
        sys.exit(desktop.SKIP)
    with desktop.Session("window") as s:
        no_display(s)
        refs = references(s)
        menu_exit_run(s, refs)
        close_and_silence_run(s, refs)
        pause_quit_run(s, refs)
        german_layout_run(s, refs)


if __name__ == "__main__":
    desktop.run_main(main)
