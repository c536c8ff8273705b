"""The options file with the real game in a real X server (Xvfb, keys from
xdotool): Alt+Return and F11 switch between a window and the full screen
(the window's size changes, the picture stays letterboxed) and the choice
survives a restart, on both ways of presenting; Ok bound to Space in the options file confirms with
Space and not with Z; a damaged or hostile options file starts the game with
the defaults for what is bad and says so on standard error.

usage: options_test.py GAME RUN_DIR"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import fail, find_tool, wait_for  # noqa: E402

GAME, RUN_DIR = sys.argv[1:3]
SCREEN = (1280, 800)  # a handheld's screen


def options_path(s):
    return os.path.join(s.dir, "config", "quillmarsh", "options.ini")


def write_options(s, data):
    os.makedirs(os.path.dirname(options_path(s)), exist_ok=True)
    with open(options_path(s), "wb") as f:
        f.write(data)


def read_options(s):
    with open(options_path(s)) as f:
        return f.read()


def geometry(s, window):
    r = subprocess.run([find_tool("xdotool"), "getwindowgeometry", "--shell", window], env=s.x_env(),
                       capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    try:
        return int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
        return None


def chord(s, *keys, hold=0.15):
    """Holds the keys down together (the first ones first), then lets go."""
    xd = find_tool("xdotool")
    for k in keys:
        subprocess.run([xd, "keydown", k], env=s.x_env(), check=True)
    time.sleep(hold)
    for k in reversed(keys):
        subprocess.run([xd, "keyup", k], env=s.x_env(), check=True)
    time.sleep(0.1)


def start(s, folder, env):
    game = s.start_game(GAME, folder, env)
    return game, s.window(game)


def wait_size(s, game, window, size, what):
    def right():
        if game.poll() is not None:
            fail("the game ended during %s: %s" % (what, desktop.game_errors(game)))
        return geometry(s, window) == size
    try:
        wait_for(what, right, 10, 0.1)
    except AssertionError:
        fail("%s: the window is %s, expected %s" % (what, geometry(s, window), size))


def letterboxed(s, name):
    """The full screen shows the picture letterboxed: black bars, a picture between."""
    shot = s.screenshot(name)  # cut to where the picture must be and scaled back
    r = subprocess.run([find_tool("convert"), shot, "-format", "%[fx:mean]", "info:"], capture_output=True, text=True)
    if float(r.stdout.strip() or 0) < 0.02:
        fail("%s: no picture where the letterboxed picture should be" % name)


def display_switch(s, way):
    folder = s.game_folder(RUN_DIR)
    env = s.game_env()
    write_options(s, b"fullscreen = no\nwindow_scale = 1\n")
    game, window = start(s, folder, env)
    wait_size(s, game, window, (640, 480), "the window the options ask for")
    time.sleep(2.0)  # the language screen: Alt+Return there must choose nothing
    chord(s, "alt", "Return")
    wait_size(s, game, window, SCREEN, "Alt+Return to the full screen")
    letterboxed(s, "alt-return-" + way)
    if "fullscreen = yes" not in read_options(s):
        fail("the switch is not kept: " + read_options(s))
    if os.path.exists(os.path.join(folder, "data", "sd", "lng.zq")):
        fail("Alt+Return chose a language")
    desktop.close_window(s, game, "closing after Alt+Return")
    # Full screen again after a restart; F11 goes back to the window.
    game, window = start(s, folder, env)
    wait_size(s, game, window, SCREEN, "the full screen kept over a restart")
    chord(s, "F11")
    wait_size(s, game, window, (640, 480), "F11 back to the window")
    if "fullscreen = no" not in read_options(s):
        fail("F11 is not kept: " + read_options(s))
    desktop.close_window(s, game, "closing after F11")
    print("display switch (%s): ok" % way)


def space_confirms(s):
    folder = s.game_folder(RUN_DIR)
    env = s.game_env()
    write_options(s, b"key_ok = Space\n")
    game, window = start(s, folder, env)
    chosen = os.path.join(folder, "data", "sd", "lng.zq")
    # Z through the splash and the language screen: no longer Ok.
    deadline = time.monotonic() + 8
    while time.monotonic() < deadline:
        s.key("z")
        if os.path.exists(chosen):
            fail("Z still confirms with Ok bound to Space")
    for _ in range(20):
        s.key("space")
        if os.path.exists(chosen):
            break
    if not os.path.exists(chosen):
        fail("Space never chose the language")
    errors = desktop.game_errors(game)
    if errors.strip():
        fail("a good options file gave complaints: " + errors)
    desktop.close_window(s, game, "closing after Space")
    print("Space confirms, Z does not: ok")


def hostile_files(s):
    junk = bytes((i * 7919 + 13) % 256 for i in range(8192))
    every_key_on_space = "".join("key_%s = Space\n" % n for n in ("down", "left", "right", "up", "ok", "cancel", "pause"))
    cases = {
        "binary junk": junk,
        "a huge line": b"fullscreen = " + b"y" * 200000 + b"\n",
        "every key bound to one key": every_key_on_space.encode(),
        "bad values": b"fullscreen = maybe\nwindow_scale = 1e-300\nshow_frame_rate = 7\n",
    }
    for what, data in cases.items():
        folder = s.game_folder(RUN_DIR)
        write_options(s, data)
        game, window = start(s, folder, s.game_env())
        wait_size(s, game, window, SCREEN, what + ": full screen, the default")
        errors = desktop.game_errors(game).strip().splitlines()
        if not errors or not all("options" in line for line in errors) or len(errors) > 8:
            fail("%s: expected a few lines about the options, got %r" % (what, errors))
        desktop.close_window(s, game, what)
        print("%s: started with the defaults, %d line(s) on stderr" % (what, len(errors)))


def main():
    desktop.need("Xvfb", "xdotool", "xwd", "convert")
    with desktop.Session("options") as s:
        s.start_x(*SCREEN)
        for way in ("surface", "accelerated"):
            os.environ["QM_PRESENT"] = way  # the games started here inherit it
            display_switch(s, way)
        del os.environ["QM_PRESENT"]
        space_confirms(s)
        hostile_files(s)


desktop.run_main(main)
