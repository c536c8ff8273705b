"""One close request ends the real game, in a real X server (Xvfb) with real
sound (pulseaudio, a null sink): the close a window manager's close button
sends (WM_DELETE_WINDOW), at a few points of a real game, with the window
active, behind another window and minimised; and a window destroyed from
outside (XDestroyWindow, as xdotool windowclose does), which sends no close
request at all, active or minimised. Each time the game must end with status
0 within EXIT_LIMIT seconds, its window off the screen within WINDOW_LIMIT,
and leave no half-written file in its save folder.

The stage program (quillmarsh-stage) gives the points a real game reaches
only after minutes or at an unknown moment: its first stage load, and after
a death the cover fade and the stage loaded again.

usage: close_test.py GAME STAGE_PROGRAM RUN_DIR"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import xclient  # noqa: E402
from desktop import fail  # noqa: E402

GAME, STAGE_PROGRAM, RUN_DIR = sys.argv[1:4]
# Seconds from the request: the window must leave the screen within
# WINDOW_LIMIT, the process end within EXIT_LIMIT. Closing the sound device
# alone can take SDL up to about two seconds on pulseaudio (it waits for the
# server's next request for sound), the window is hidden before that. Both
# limits leave room for a loaded machine (the tests run two at a time): a
# request that is ignored never ends the game at all.
WINDOW_LIMIT = 2.0
EXIT_LIMIT = 10.0
FRAME = 0.032
STAGE_FILE = os.path.join(RUN_DIR, "data", "res", "game", "ss.txt")
# After a death the stage program counts 66 frames, covers the screen in 34
# more and loads the stage again (see src/stage/single_stage.cpp).
COVER_AFTER_DEATH = 80 * FRAME
RELOAD_AFTER_DEATH = 100 * FRAME


class Game:
    """A game started in a fresh folder, timed from its first picture."""

    def __init__(self, s, binary, args=()):
        self.folder = s.game_folder(RUN_DIR)
        env = s.game_env(audio=None)  # the session's pulseaudio
        env["QM_STARTUP_TIMING"] = "1"
        self.lines = []
        self.proc = s.start_game(binary, self.folder, env, args, stdout=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()
        desktop.first_picture_line(self.proc)
        self.shown = time.monotonic()
        self.window = s.window(self.proc)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append((time.monotonic(), line.decode(errors="replace").strip()))

    def until_frame(self, frame):
        """Sleeps until about `frame` frames after the first picture."""
        delay = self.shown + frame * FRAME - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def wait_line(self, text, timeout):
        def seen():
            if self.proc.poll() is not None:
                fail("the game ended (status %s) waiting for %r" % (self.proc.returncode, text))
            return next((t for t, l in self.lines if l == text), None)
        return desktop.wait_for("%r on the stage program's output" % text, seen, timeout)


def visible(s, game):
    r = subprocess.run([desktop.find_tool("xdotool"), "search", "--onlyvisible", "--pid", str(game.proc.pid),
                        "--name", "Quill Marsh"], env=s.x_env(), capture_output=True, text=True)
    return bool(r.stdout.split())


def expect_end(s, game, what, sent):
    """The window leaves the screen, then the game ends with status 0."""
    desktop.wait_for("%s: the window to leave the screen" % what, lambda: not visible(s, game), WINDOW_LIMIT, 0.01)
    off = time.monotonic() - sent
    desktop.expect_exit(game.proc, 0, EXIT_LIMIT, what)
    took = time.monotonic() - sent
    sd = os.path.join(game.folder, "data", "sd")
    left = [name for name in os.listdir(sd) if name.endswith(".tmp")]
    if left:
        fail("%s: half-written files left in data/sd/: %s" % (what, ", ".join(left)))
    print("%s: window off the screen %.2f s, status 0 %.2f s after the request" % (what, off, took))


def game_cases(s):
    """The game itself: the splash's jingle, the title, the title with the
    window behind another one or minimised; the window destroyed."""
    def title(game):
        game.until_frame(125)
        s.key("z")  # the first language: the title from frame 121 on
        game.until_frame(160)

    cases = [
        ("the splash's jingle", lambda g: g.until_frame(30), lambda g, x: x.close(g.window)),
        ("the title", title, lambda g, x: x.close(g.window)),
        ("the title, another window active", title,
         lambda g, x: (x.take_focus(), time.sleep(0.5), x.close(g.window))),
        ("the title, minimised", title, lambda g, x: (x.minimise(g.window), time.sleep(0.5), x.close(g.window))),
        ("the title, window destroyed", title, lambda g, x: x.destroy(g.window)),
        ("the title, minimised, window destroyed", title,
         lambda g, x: (x.minimise(g.window), time.sleep(0.5), x.destroy(g.window))),
    ]
    for what, before, act in cases:
        with xclient.Client(s.display) as x:  # its own: the other window goes with it
            game = Game(s, GAME)
            before(game)
            act(game, x)
            expect_end(s, game, what, time.monotonic())


def stage_cases(s, x):
    """The stage program: its first load, and after the runner (left to
    itself) dies, the cover fade and the stage loaded again."""
    game = Game(s, STAGE_PROGRAM, [STAGE_FILE])
    x.close(game.window)
    expect_end(s, game, "the stage program's first stage load", time.monotonic())
    for what, after in (("the cover fade after a death", COVER_AFTER_DEATH),
                        ("the stage loaded again after a death", RELOAD_AFTER_DEATH)):
        game = Game(s, STAGE_PROGRAM, [STAGE_FILE])
        died = game.wait_line("death", 60)
        time.sleep(max(0.0, died + after - time.monotonic()))
        x.close(game.window)
        expect_end(s, game, what, time.monotonic())


def main():
    desktop.need("Xvfb", "xdotool", "pulseaudio", "pactl")
    if not os.path.exists(os.path.join(RUN_DIR, "data.zq")) or not os.path.exists(STAGE_FILE):
        print("SKIP: no built data set at %s" % RUN_DIR)
        sys.exit(desktop.SKIP)
    with desktop.Session("close") as s:
        s.start_x(640, 480)
        s.start_pulse()
        game_cases(s)
        with xclient.Client(s.display) as x:
            stage_cases(s, x)


if __name__ == "__main__":
    desktop.run_main(main)
