"""The real game's sound through a real sound server: pulseaudio with a null
sink started here, the sink's monitor recorded with parec. The title music
comes out, a menu key sounds, and the sound comes back after the server was
killed and started again under the running game.

usage: sound_test.py GAME QMTOOL RUN_DIR"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import fail, wait_for  # noqa: E402

GAME, QMTOOL, RUN_DIR = sys.argv[1:4]
TOLERANCE = 0.03  # as in window_test.py
# RMS over 100 ms, 0..1. The null sink's monitor is exact zeros when nothing
# plays; the title music and the menu sounds stay far above this.
FLOOR = 0.004
KEYS = "121 Z\n122 none\n"
SCREENS = {"language": 119, "title": 145}


def wait_for_screen(s, game, name, ref, timeout=60):
    def matches():
        check_running(game, "waiting for the %s screen" % name)
        return desktop.mean_difference(s.screenshot(name), ref) <= TOLERANCE
    wait_for("the %s screen" % name, matches, timeout, 0.3)


def check_running(game, when):
    if game.poll() is not None:
        fail("the game ended (status %s) while %s: %s" % (game.returncode, when, desktop.game_errors(game)))


def loud_since(rec, start, timeout, what, game):
    """Waits until a 100 ms window after `start` seconds of the recording is
    above the floor; returns the seconds from `start` to it."""
    def loud():
        check_running(game, "waiting for " + what)
        for i, level in enumerate(rec.levels(since=start)):
            if level > FLOOR:
                return (i + 1) * 0.1
        return None
    try:
        return wait_for(what, loud, timeout, 0.1)
    except AssertionError:
        fail("%s: nothing above the floor %.4f within %.0f s (loudest %.4f)" %
             (what, FLOOR, timeout, max(rec.levels(since=start), default=0.0)))


def wait_quiet(rec, game, what, timeout=20):
    """Waits for half a second of silence, so that a next sound is the key's."""
    def quiet():
        check_running(game, "waiting for " + what)
        tail = rec.levels(since=max(0.0, rec.seconds() - 0.5))
        return len(tail) >= 4 and max(tail) <= FLOOR
    wait_for(what, quiet, timeout, 0.1)


def main():
    desktop.need("Xvfb", "xdotool", "xwd", "convert", "compare", "pulseaudio", "pactl", "parec")
    if not os.path.exists(os.path.join(RUN_DIR, "data.zq")):
        print("SKIP: no built data set at %s" % RUN_DIR)
        sys.exit(desktop.SKIP)
    with desktop.Session("sound") as s:
        refs = desktop.headless_shots(QMTOOL, s.game_folder(RUN_DIR), KEYS, SCREENS, s.dir)
        s.start_x(640, 480)
        s.start_pulse()
        rec = s.record()
        game = s.start_game(GAME, s.game_folder(RUN_DIR), s.game_env(audio="pulseaudio"))
        s.window(game)

        # The splash plays its jingle: the game's sound reaches the server.
        took = loud_since(rec, 0.0, 30, "the splash jingle", game)
        print("splash jingle: heard %.1f s into the recording" % took)

        # The language screen has no music: a cursor key's sound stands alone.
        wait_for_screen(s, game, "language", refs["language"])
        wait_quiet(rec, game, "silence at the language screen")
        for key in ("Down", "Up"):
            at = rec.seconds()
            s.key(key)
            took = loud_since(rec, max(0.0, at - 0.1), 5, "the menu sound of %s" % key, game)
            print("menu sound of %s: heard within %.1f s of the press" % (key, took))
            wait_quiet(rec, game, "the menu sound of %s to end" % key)

        # The title's music, within two seconds of the title showing.
        s.key("z")
        wait_for_screen(s, game, "title", refs["title"])
        at = rec.seconds()
        took = loud_since(rec, at, 2, "the title music", game)
        print("title music: heard %.1f s after the title showed" % took)

        # The sound server dies under the game and comes back.
        rec.stop()
        s.pulse.send_signal(signal.SIGKILL)
        s.pulse.wait(timeout=5)
        time.sleep(1.0)
        check_running(game, "the sound server was gone")
        s.start_pulse()
        back = time.monotonic()
        rec = s.record()
        took = loud_since(rec, 0.0, 3, "the sound after the server restarted", game)
        print("sound back %.1f s after the server restarted (%.1f s into the new recording)" %
              (time.monotonic() - back, took))
        check_running(game, "the sound came back")

        # Closing the window still ends the game cleanly.
        desktop.close_window(s, game, "window closed")


if __name__ == "__main__":
    desktop.run_main(main)
