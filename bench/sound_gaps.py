#!/usr/bin/env python3
"""Drop-outs of the game's sound on a busy machine: the real game (sdl
backend) in a private Xvfb, playing through a private pulseaudio null sink
while two busy processes keep both cores of a 2-core machine loaded; the
sink's monitor is recorded with parec and searched for gaps.

    bench/sound_gaps.py build/run/quillmarsh build/run [SECONDS] [--busy N]

SECONDS (default 600) is the length of the recording, which starts at the
language screen (the splash's jingle has pauses of its own). Set
SDL_AUDIODRIVER to try another output path (default: pulseaudio). The game is played
the whole time the way a new player does it: Z about every 0.6 s (language,
title, menu, pages, the opening scene; in a stage the runner goes where it
runs until it dies, then the result screen leads back to the title), with
Left or Right now and then. Each round passes the title, novel and stage
music, stage loads and the fades between them.

A gap is a stretch of 20 ms or more in which both channels are exactly
zero, with sound on both sides of it (a peak of at least LOUD within the
10 ms before and the 10 ms after). The silence after a fade-out does not
count (its last 10 ms are far below LOUD), nor the quiet before the first
sound. Prints one line per gap (where in the recording, how long) and a
summary line "gaps N (>= 20 ms) in S s of recording, longest L ms, sound in
P % of it" with the machine's load average at the end (a recording with
little sound in it proves nothing).
Exit status 0 either way: this is a figure, not a test.
"""
import array
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop"))
import desktop  # noqa: E402

RATE = 44100
GAP_MS = 20
LOUD = 1000  # of 32767: music at full volume peaks far above this in any 10 ms


def find_gaps(path):
    """(start seconds, length ms) of each gap in a 44100 Hz s16 stereo file."""
    samples = array.array("h")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[:len(data) // 4 * 4])
    frames = len(samples) // 2
    edge = RATE // 100  # 10 ms
    gaps = []
    # The share of 100 ms windows with sound in them: a recording of nothing
    # has no gaps either.
    window = RATE // 10
    heard = sum(1 for w in range(0, frames - window + 1, window)
                if max(samples[2 * w:2 * (w + window)], default=0) >= LOUD)
    windows = max(1, frames // window)
    i = 0
    while i < frames:
        if samples[2 * i] != 0 or samples[2 * i + 1] != 0:
            i += 1
            continue
        start = i
        while i < frames and samples[2 * i] == 0 and samples[2 * i + 1] == 0:
            i += 1
        length = i - start
        if length * 1000 < GAP_MS * RATE or start < edge or i + edge > frames:
            continue
        before = max(abs(s) for s in samples[2 * (start - edge):2 * start])
        after = max(abs(s) for s in samples[2 * i:2 * (i + edge)])
        if before >= LOUD and after >= LOUD:
            gaps.append((start / RATE, length * 1000.0 / RATE))
    return gaps, frames / RATE, heard / windows


def busy(session, count):
    for _ in range(count):
        session.spawn(["sh", "-c", "while :; do :; done"])


def play(session, game, seconds):
    """Z about every 0.6 s, Left or Right every few presses, for `seconds`.
    (Up or Down would move the title menu's cursor, and Up then Z chooses its
    exit item.)"""
    arrows = ["Left", "Right", "Right", "Left"]
    end = time.monotonic() + seconds
    n = 0
    while time.monotonic() < end:
        if game.poll() is not None:
            desktop.fail("the game ended (status %s): %s" % (game.returncode, desktop.game_errors(game)))
        session.key("z", hold=0.1)
        if n % 5 == 4:
            session.key(arrows[(n // 5) % len(arrows)], hold=0.1)
        n += 1
        time.sleep(0.4)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    busy_count = 2
    if "--busy" in sys.argv:
        busy_count = int(sys.argv[sys.argv.index("--busy") + 1])
        args.remove(str(busy_count))
    if len(args) < 2:
        print(__doc__)
        sys.exit(2)
    game_binary, run_dir = os.path.abspath(args[0]), os.path.abspath(args[1])
    seconds = float(args[2]) if len(args) > 2 else 600.0
    desktop.need("Xvfb", "xdotool", "pulseaudio", "parec", "pactl")
    with desktop.Session("sound-gaps") as s:
        s.start_x(640, 480)
        s.start_pulse()
        folder = s.game_folder(run_dir)
        env = s.game_env(audio=os.environ.get("SDL_AUDIODRIVER", "pulseaudio"))
        game = s.start_game(game_binary, folder, env)
        s.window(game)
        busy(s, busy_count)
        # The splash's jingle has pauses of its own: the recording starts
        # once it is over, at the language screen.
        time.sleep(5)
        recording = s.record()
        play(s, game, seconds)
        recording.stop()
        gaps, length, heard = find_gaps(recording.out.name)
        for at, ms in gaps:
            print("gap at %.3f s: %.0f ms" % (at, ms))
        longest = max((ms for _, ms in gaps), default=0)
        print("gaps %d (>= %d ms) in %.0f s of recording, longest %.0f ms, sound in %.0f %% of it, "
              "%d busy processes, load average %.1f" %
              (len(gaps), GAP_MS, length, longest, 100 * heard, busy_count, os.getloadavg()[0]))
        s.stop(game)


if __name__ == "__main__":
    main()
