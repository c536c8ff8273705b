"""What the desktop tests share: a private X server (Xvfb), a private sound
server (pulseaudio with a null sink), game folders, key presses, screenshots
compared with the headless render, and sound levels from the sink's monitor.

Everything started here is stopped when the session ends, failed or not."""
import array
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


def need(*tools):
    """Skips the test (status 77) when a tool is missing: on a desktop without
    them. ./quill test installs them all, so on CI nothing is skipped."""
    missing = [t for t in tools if not find_tool(t)]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (./quill test installs them)")
        sys.exit(SKIP)


def find_tool(name):
    # The system's own copy first: a wrapper earlier on the PATH may differ.
    for d in ("/usr/bin", "/bin"):
        if os.access(os.path.join(d, name), os.X_OK):
            return os.path.join(d, name)
    return shutil.which(name)


def fail(message):
    raise AssertionError(message)


def wait_for(what, predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(step)


class Session:
    """One test's private servers and folders. Use as a context manager."""

    def __init__(self, name):
        self.dir = tempfile.mkdtemp(prefix="qm-%s-" % name)
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.procs = []
        self.display = None
        self.screen = None
        self.pulse = None
        self.games = []

    def __enter__(self):
        # ctest's time-out sends SIGTERM: still stop the servers.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        return self

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(timeout=3)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if exc[0] is None or os.environ.get("QM_KEEP_TEST_DIR") is None:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def spawn(self, args, env=None, **kw):
        p = subprocess.Popen(args, env=env, **kw)
        self.procs.append(p)
        return p

    # ---- X server ----

    def start_x(self, width, height):
        """A new Xvfb on a free display number (Xvfb picks it itself)."""
        if self.display is not None:
            self.stop(self.x_proc)
        r, w = os.pipe()
        self.x_proc = self.spawn([find_tool("Xvfb"), "-displayfd", str(w), "-screen", "0",
                                  "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset"],
                                 pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            fail("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.screen = (width, height)
        return self.display

    def stop(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    # ---- sound server ----

    def start_pulse(self):
        """pulseaudio as the current user (root here too) with its own runtime
        folder, a null sink named qmtest and no D-Bus, session or auth cookie."""
        home = os.path.join(self.dir, "pulse-home")
        os.makedirs(home, exist_ok=True)
        env = self.pulse_env()
        env["HOME"] = home
        env.pop("DISPLAY", None)
        self.pulse = self.spawn([find_tool("pulseaudio"), "--daemonize=no", "--exit-idle-time=-1", "-n",
                                 "--use-pid-file=no", "--disallow-exit", "--disallow-module-loading=no",
                                 "--load=module-null-sink sink_name=qmtest",
                                 "--load=module-native-protocol-unix auth-anonymous=1",
                                 "--log-target=stderr", "--log-level=error"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("pulseaudio to answer", lambda: self.pactl_ok(), 10, 0.1)
        return self.pulse

    def pulse_env(self):
        env = dict(os.environ)
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["PULSE_SERVER"] = "unix:" + os.path.join(self.runtime, "pulse", "native")
        return env

    def pactl_ok(self):
        if self.pulse.poll() is not None:
            fail("pulseaudio ended at start (status %s)" % self.pulse.returncode)
        return subprocess.run([find_tool("pactl"), "info"], env=self.pulse_env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def record(self, sink="qmtest"):
        """Starts recording a null sink's monitor; returns a Recording."""
        out = open(os.path.join(self.dir, "rec-%d.raw" % len(self.procs)), "wb+")
        p = self.spawn([find_tool("parec"), "-d", sink + ".monitor", "--format=s16le", "--rate=44100",
                        "--channels=2", "--latency-msec=20"], env=self.pulse_env(), stdout=out,
                       stderr=subprocess.DEVNULL)
        return Recording(p, out)

    # ---- the game ----

    def game_folder(self, run_dir, language=None):
        """A fresh game folder: a link to the built data set and an empty data/sd/."""
        folder = tempfile.mkdtemp(prefix="game-", dir=self.dir)
        os.makedirs(os.path.join(folder, "data", "sd"))
        os.symlink(os.path.join(run_dir, "data.zq"), os.path.join(folder, "data.zq"))
        return folder

    def game_env(self, audio="dummy"):
        env = self.pulse_env() if self.pulse else dict(os.environ)
        env["XDG_RUNTIME_DIR"] = self.runtime  # the instance lock lives here
        # The session's own options file, never the player's.
        env["XDG_CONFIG_HOME"] = os.path.join(self.dir, "config")
        env.pop("SDL_VIDEODRIVER", None)
        env.pop("WAYLAND_DISPLAY", None)
        if self.display:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
        if audio:
            env["SDL_AUDIODRIVER"] = audio
        else:
            env.pop("SDL_AUDIODRIVER", None)
        return env

    def start_game(self, binary, folder, env, args=(), stdout=subprocess.DEVNULL):
        log = open(os.path.join(self.dir, "game-%d.err" % len(self.procs)), "wb+")
        p = self.spawn([binary] + list(args), cwd=folder, env=env, stdout=stdout, stderr=log)
        p.errlog = log
        return p

    def x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def window(self, game, timeout=30):
        """The game's window id, once it is mapped."""
        def find():
            r = subprocess.run([find_tool("xdotool"), "search", "--onlyvisible", "--pid", str(game.pid),
                                "--name", "Quill Marsh"],
                               env=self.x_env(), capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[0] if ids else None
        return wait_for("the game's window", find, timeout)

    def key(self, name, hold=0.12):
        """Presses and releases a key: held across several 32 ms frames so the
        game sees it down, then released so a next press counts again."""
        xd = find_tool("xdotool")
        subprocess.run([xd, "keydown", name], env=self.x_env(), check=True)
        time.sleep(hold)
        subprocess.run([xd, "keyup", name], env=self.x_env(), check=True)
        time.sleep(0.1)

    def screenshot(self, name):
        """The whole screen, cut to the letterboxed picture and scaled back to 640x480 (PNG)."""
        raw = os.path.join(self.dir, name + ".xwd")
        with open(raw, "wb") as f:
            subprocess.run([find_tool("xwd"), "-root", "-silent"], env=self.x_env(), stdout=f, check=True)
        x, y, w, h = letterbox(*self.screen, nearest=surface_way())
        out = os.path.join(self.dir, name + ".png")
        subprocess.run([find_tool("convert"), "xwd:" + raw, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                        "-resize", "640x480!", "-type", "TrueColor", "png24:" + out], check=True)
        return out


def game_errors(game):
    """What a game started by Session.start_game has written on its standard error."""
    game.errlog.flush()
    with open(game.errlog.name) as f:
        return f.read()


def first_picture_line(game, timeout=30):
    """The line a game (or the bench's anchor) started with QM_STARTUP_TIMING=1
    writes on its standard error when its first picture is shown."""
    def line():
        game.errlog.flush()
        with open(game.errlog.name) as f:
            for l in f:
                if "picture 1 shown" in l:
                    return l
        if game.poll() is not None:
            fail("the game ended: " + game_errors(game))
        return None
    return wait_for("the first picture", line, timeout, 0.005)


def expect_exit(game, status, timeout, what):
    """The game must end within `timeout` seconds with `status`."""
    try:
        game.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("%s: the game still runs after %d s" % (what, timeout))
    if game.returncode != status:
        fail("%s: exit status %d, expected %d; stderr: %s" % (what, game.returncode, status, game_errors(game)))


def close_window(session, game, what, window=None):
    """Closes the game's window the way a window manager's close button does;
    the game must then end within 10 s with status 0."""
    subprocess.run([find_tool("xdotool"), "windowclose", window or session.window(game)], env=session.x_env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    expect_exit(game, 0, 10, what)


def surface_way():
    """Whether the game presents on its window's own pixels: unless forced
    otherwise (QM_PRESENT), always on Xvfb, which offers no GPU."""
    return os.environ.get("QM_PRESENT") != "accelerated"


def letterbox(out_w, out_h, pic_w=640, pic_h=480, nearest=False):
    """Where the game puts its picture on a full-screen window of out_w x out_h.
    Presenting on the window's pixels (`nearest`) it keeps a whole-number
    scale while that fills at least 80 % of the fitted width."""
    if out_w * pic_h <= out_h * pic_w:
        w, h = out_w, out_w * pic_h // pic_w
    else:
        w, h = out_h * pic_w // pic_h, out_h
    k = min(out_w // pic_w, out_h // pic_h)
    if nearest and k >= 1 and k * pic_w >= 0.8 * w:
        w, h = k * pic_w, k * pic_h
    return (out_w - w) // 2, (out_h - h) // 2, w, h


def uses_opengl(proc):
    """Whether the process has loaded an OpenGL library."""
    with open("/proc/%d/maps" % proc.pid) as f:
        return any(("/libGL" in line or "_dri.so" in line or "libgallium" in line) for line in f)


def mean_difference(a, b):
    """Mean absolute difference of two pictures of the same size, 0..1."""
    r = subprocess.run([find_tool("compare"), "-metric", "MAE", a, b, "null:"], capture_output=True, text=True)
    text = r.stderr.strip()
    try:
        return float(text.split("(")[1].split(")")[0])
    except (IndexError, ValueError):
        fail("compare said: " + text)


class Recording:
    """The sink's monitor, recorded to a file as 44100 Hz stereo s16."""

    def __init__(self, proc, out):
        self.proc, self.out, self.start = proc, out, time.monotonic()

    def levels(self, since=0.0, window=0.1):
        """RMS level (0..1) of each window from `since` seconds into the recording."""
        self.out.flush()
        with open(self.out.name, "rb") as f:
            f.seek(int(since * 44100) * 4)
            data = f.read()
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 4 * 4])
        per = int(window * 44100) * 2
        out = []
        for i in range(0, len(samples) - per + 1, per):
            chunk = samples[i:i + per]
            out.append(math.sqrt(sum(s * s for s in chunk) / len(chunk)) / 32768.0)
        return out

    def seconds(self):
        return os.path.getsize(self.out.name) / (44100 * 4)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=3)


def headless_shot(qmtool, folder, keys, frame, out):
    """The headless render of one frame of a game started in `folder` with a key script."""
    script = out + ".keys"
    with open(script, "w") as f:
        f.write(keys)
    r = subprocess.run([qmtool, "run", folder, "--keys", script, "--frames", str(frame + 1), "--shot",
                        "%d:%s" % (frame, out)], capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(out):
        fail("qmtool run for the reference picture failed: " + r.stderr)
    return out


def headless_shots(qmtool, folder, keys, frames, out_dir):
    """Headless renders of several frames of one run: {name: png path}."""
    script = os.path.join(out_dir, "ref.keys")
    with open(script, "w") as f:
        f.write(keys)
    args = [qmtool, "run", folder, "--keys", script, "--frames", str(max(frames.values()) + 1)]
    paths = {}
    for name, frame in frames.items():
        paths[name] = os.path.join(out_dir, "ref-%s.png" % name)
        args += ["--shot", "%d:%s" % (frame, paths[name])]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0 or not all(os.path.exists(p) for p in paths.values()):
        fail("qmtool run for the reference pictures failed: " + r.stderr)
    return paths


def run_main(body):
    try:
        body()
    except AssertionError as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    print("PASS")
