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

The anchor, measured in the same run: a plain player (pacat, with the same
200 ms the game asks the server to keep queued) plays a steady tone into a
second null sink, recorded the same way. Its gaps are the machine's own
(the whole machine held up, the sound server late), which no game can ride
out at that latency; the last line says how many of the game's gaps fall
within half a second of one of the anchor's.
Exit status 0 either way: this is a figure, not a test.
"""
import array
import math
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


def start_anchor(session, seconds):
    """pacat playing a steady 441 Hz tone into a second null sink `qmref`
    for `seconds`."""
    env = session.pulse_env()
    pactl = desktop.find_tool("pactl")
    subprocess.run([pactl, "load-module", "module-null-sink", "sink_name=qmref"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([pactl, "set-default-sink", "qmtest"], env=env, check=True)
    period = array.array("h")
    for i in range(100):  # one period of 441 Hz at 44100 Hz, both channels
        v = int(8000 * math.sin(2 * math.pi * i / 100))
        period.extend((v, v))
    tone = os.path.join(session.dir, "tone.raw")
    with open(tone, "wb") as f:
        chunk = period.tobytes() * 441  # one second
        for _ in range(int(seconds) + 1):
            f.write(chunk)
    with open(tone, "rb") as f:
        session.spawn([desktop.find_tool("pacat"), "--playback", "-d", "qmref", "--format=s16le", "--rate=44100",
                       "--channels=2", "--latency-msec=200"], env=env, stdin=f, stderr=subprocess.DEVNULL)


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
    desktop.need("Xvfb", "xdotool", "pulseaudio", "parec", "pactl", "pacat")
    with desktop.Session("sound-gaps") as s:
        s.start_x(640, 480)
        s.start_pulse()
        start_anchor(s, seconds + 60)
        folder = s.game_folder(run_dir)
        env = s.game_env(audio=os.environ.get("SDL_AUDIODRIVER", "pulseaudio"))
        game = s.start_game(game_binary, folder, env)
        s.window(game)
        busy(s, busy_count)
        # The splash's jingle has pauses of its own: the recording starts
        # once it is over, at the language screen.
        time.sleep(5)
        recording = s.record()
        anchor = s.record("qmref")
        play(s, game, seconds)
        recording.stop()
        anchor.stop()
        gaps, length, heard = find_gaps(recording.out.name)
        anchor_gaps, _, _ = find_gaps(anchor.out.name)
        # The anchor's recording started a moment later: its gaps on the
        # game recording's clock.
        shift = anchor.start - recording.start
        anchor_gaps = [(at + shift, ms) for at, ms in anchor_gaps if 0 <= at + shift <= length]
        anchor_at = [at for at, _ in anchor_gaps]
        shared = sum(1 for at, _ in gaps if any(abs(at - a) <= 0.5 for a in anchor_at))
        for at, ms in gaps:
            print("gap at %.3f s: %.0f ms" % (at, ms))
        longest = max((ms for _, ms in gaps), default=0)
        print("gaps %d (>= %d ms) in %.0f s of recording, longest %.0f ms, sound in %.0f %% of it, "
              "%d busy processes, load average %.1f" %
              (len(gaps), GAP_MS, length, longest, 100 * heard, busy_count, os.getloadavg()[0]))
        for at, ms in anchor_gaps:
            print("anchor gap at %.3f s: %.0f ms" % (at, ms))
        print("anchor (pacat, 200 ms queued): gaps %d (>= %d ms) in the same %.0f s, longest %.0f ms; "
              "game gaps within 0.5 s of an anchor gap: %d of %d" %
              (len(anchor_gaps), GAP_MS, length, max((ms for _, ms in anchor_gaps), default=0), shared,
               len(gaps)))
        s.stop(game)


if __name__ == "__main__":
    main()
