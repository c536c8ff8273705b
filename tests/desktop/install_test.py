"""Installing the game into a temporary prefix: the files land where Linux
desktops look for them, and the installed launcher starts the game in a
per-user folder under the XDG data folder, where the saves then land.

usage: install_test.py BUILD_DIR CMAKE"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import fail, wait_for  # noqa: E402

BUILD_DIR, CMAKE = sys.argv[1:3]
TOLERANCE = 0.03  # as in window_test.py


def install(s):
    prefix = os.path.join(s.dir, "prefix")
    r = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("cmake --install failed: " + r.stdout + r.stderr)
    return prefix


def executable(prefix, path):
    full = os.path.join(prefix, path)
    if not (os.path.isfile(full) and os.access(full, os.X_OK)):
        fail("%s is not installed as an executable file" % path)
    return full


def regular(prefix, path):
    full = os.path.join(prefix, path)
    if not os.path.isfile(full) or os.path.getsize(full) == 0:
        fail("%s is not installed (or empty)" % path)
    return full


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        fail("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def check_files(prefix):
    launcher = executable(prefix, "bin/quillmarsh")
    executable(prefix, "bin/quillmarsh-stage")
    qmtool = executable(prefix, "bin/qmtool")
    games = [d for d in ("libexec/quillmarsh/quillmarsh", "lib/quillmarsh/quillmarsh")
             if os.path.isfile(os.path.join(prefix, d))]
    if not games:
        fail("the game binary is under neither libexec/quillmarsh nor lib/quillmarsh")
    executable(prefix, games[0])
    executable(prefix, os.path.join(os.path.dirname(games[0]), "quillmarsh-stage"))
    data = regular(prefix, "share/quillmarsh/data.zq")

    entry = regular(prefix, "share/applications/quillmarsh.desktop")
    r = subprocess.run([desktop.find_tool("desktop-file-validate"), entry], capture_output=True, text=True)
    if r.returncode != 0 or r.stdout.strip():
        fail("desktop-file-validate: " + r.stdout + r.stderr)
    with open(entry) as f:
        lines = f.read().splitlines()
    for want in ("Exec=quillmarsh", "Icon=quillmarsh", "Categories=Game;ArcadeGame;"):
        if want not in lines:
            fail("the .desktop file lacks the line %r" % want)

    for size in (48, 256):
        icon = regular(prefix, "share/icons/hicolor/%dx%d/apps/quillmarsh.png" % (size, size))
        if png_size(icon) != (size, size):
            fail("the %dx%d icon is %dx%d" % ((size, size) + png_size(icon)))

    man = [p for p in ("share/man/man6/quillmarsh.6", "share/man/man6/quillmarsh.6.gz")
           if os.path.isfile(os.path.join(prefix, p))]
    if not man:
        fail("no man page under share/man/man6/")
    with open(os.path.join(prefix, man[0]), "rb") as f:
        if b".TH QUILLMARSH 6" not in f.read() and not man[0].endswith(".gz"):
            fail("the man page has no .TH line")
    return launcher, qmtool, data


def run_launcher(s, launcher, qmtool, data):
    """HOME in a fresh folder, XDG_DATA_HOME unset: the language choice must
    land in ~/.local/share/quillmarsh/data/sd/ next to a link to the data set."""
    ref_folder = tempfile.mkdtemp(prefix="ref-", dir=s.dir)
    os.makedirs(os.path.join(ref_folder, "data", "sd"))
    os.symlink(data, os.path.join(ref_folder, "data.zq"))
    refs = desktop.headless_shots(qmtool, ref_folder, "121 Z\n122 none\n", {"language": 119, "title": 145}, s.dir)

    home = os.path.join(s.dir, "home")
    os.mkdir(home)
    s.start_x(800, 600)
    env = s.game_env()
    env["HOME"] = home
    env.pop("XDG_DATA_HOME", None)
    elsewhere = tempfile.mkdtemp(prefix="cwd-", dir=s.dir)  # the launcher must not care where it starts
    game = s.start_game(launcher, elsewhere, env)
    s.window(game)
    for name in ("language", "title"):
        def shows():
            if game.poll() is not None:
                fail("the installed game ended (status %s) before the %s screen: %s" %
                     (game.returncode, name, desktop.game_errors(game)))
            return desktop.mean_difference(s.screenshot(name), refs[name]) <= TOLERANCE
        wait_for("the %s screen from the installed game" % name, shows, 60, 0.3)
        if name == "language":
            s.key("z")

    desktop.close_window(s, game, "the installed game's window closed")

    folder = os.path.join(home, ".local", "share", "quillmarsh")
    if not os.path.isfile(os.path.join(folder, "data", "sd", "lng.zq")):
        fail("no language choice under %s/data/sd/ (the folder holds %r)" % (folder, walk(home)))
    link = os.path.join(folder, "data.zq")
    if not os.path.islink(link) or os.path.realpath(link) != os.path.realpath(data):
        fail("%s is not a link to the installed data set %s" % (link, data))
    if os.listdir(elsewhere):
        fail("the launcher left files where it was started: %r" % os.listdir(elsewhere))


def walk(top):
    return [os.path.relpath(os.path.join(d, f), top) for d, _, files in os.walk(top) for f in files]


def main():
    desktop.need("Xvfb", "xdotool", "xwd", "convert", "compare", "desktop-file-validate")
    if not os.path.isfile(os.path.join(BUILD_DIR, "cmake_install.cmake")):
        fail("no build tree at %s" % BUILD_DIR)
    with desktop.Session("install") as s:
        prefix = install(s)
        launcher, qmtool, data = check_files(prefix)
        run_launcher(s, launcher, qmtool, data)


if __name__ == "__main__":
    desktop.run_main(main)
