"""What the install tests share: the files an installed game must have, and
its launcher started in a real window, with the saves landing in the player's
XDG data folder. Two layouts: a CMake prefix (`cmake --install`) and the
Debian package's root."""
import os
import struct
import subprocess
import tempfile

import desktop
from desktop import fail, wait_for

TOLERANCE = 0.03  # as in window_test.py

# Where each part lies, relative to the prefix or root.
PREFIX_LAYOUT = {
    "games": "bin",
    "libexec": ("libexec/quillmarsh", "lib/quillmarsh"),
    "data": "share/quillmarsh",
    "share": "share",
}
DEBIAN_LAYOUT = {
    "games": "usr/games",
    "libexec": ("usr/lib/games/quillmarsh",),
    "data": "usr/share/games/quillmarsh",
    "share": "usr/share",
}
METAINFO = "metainfo/io.github.quillmarsh.QuillMarsh.metainfo.xml"


def executable(root, path):
    full = os.path.join(root, path)
    if not (os.path.isfile(full) and os.access(full, os.X_OK)):
        fail("%s is not installed as an executable file" % path)
    return full


def regular(root, path):
    full = os.path.join(root, path)
    if not os.path.isfile(full) or os.path.getsize(full) == 0:
        fail("%s is not installed (or empty)" % path)
    return full


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        fail("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def man_page(root, share, name):
    """A man page in section 6, plain or compressed, possibly a link."""
    for p in ("%s/man/man6/%s.6" % (share, name), "%s/man/man6/%s.6.gz" % (share, name)):
        if os.path.isfile(os.path.join(root, p)):
            return os.path.join(root, p)
    fail("no man page %s.6 under %s/man/man6/" % (name, share))


def appstream_clean(args, what):
    """appstreamcli validate(-tree) --no-net: no error and no warning."""
    r = subprocess.run([desktop.find_tool("appstreamcli")] + args, capture_output=True, text=True)
    complaints = [line for line in r.stdout.splitlines() if line.strip()[:2] in ("E:", "W:")]
    if r.returncode != 0 or complaints:
        fail("appstreamcli on %s: status %d\n%s%s" % (what, r.returncode, r.stdout, r.stderr))


def check_files(root, layout):
    """Returns the launcher, qmtool and the data set of an installed tree."""
    games, share = layout["games"], layout["share"]
    launcher = executable(root, games + "/quillmarsh")
    executable(root, games + "/quillmarsh-stage")
    qmtool = executable(root, games + "/qmtool")
    found = [d for d in layout["libexec"] if os.path.isfile(os.path.join(root, d, "quillmarsh"))]
    if not found:
        fail("the game binary is under none of %s" % ", ".join(layout["libexec"]))
    executable(root, found[0] + "/quillmarsh")
    executable(root, found[0] + "/quillmarsh-stage")
    data = regular(root, layout["data"] + "/data.zq")

    entry = regular(root, share + "/applications/quillmarsh.desktop")
    r = subprocess.run([desktop.find_tool("desktop-file-validate"), entry], capture_output=True, text=True)
    if r.returncode != 0 or r.stdout.strip():
        fail("desktop-file-validate: " + r.stdout + r.stderr)
    with open(entry) as f:
        lines = f.read().splitlines()
    for want in ("Exec=quillmarsh %f", "Icon=quillmarsh", "Categories=Game;ArcadeGame;",
                 "MimeType=application/x-quillmarsh-replay;"):
        if want not in lines:
            fail("the .desktop file lacks the line %r" % want)

    # The replay files' type, for the entry's MimeType.
    mime = regular(root, share + "/mime/packages/quillmarsh.xml")
    with open(mime) as f:
        if 'type="application/x-quillmarsh-replay"' not in f.read():
            fail("the installed MIME type is not application/x-quillmarsh-replay")

    for size in (48, 256):
        icon = regular(root, "%s/icons/hicolor/%dx%d/apps/quillmarsh.png" % (share, size, size))
        if png_size(icon) != (size, size):
            fail("the %dx%d icon is %dx%d" % ((size, size) + png_size(icon)))

    for name in ("quillmarsh", "quillmarsh-stage", "qmtool"):
        page = man_page(root, share, name)
        if not page.endswith(".gz"):
            with open(page, "rb") as f:
                if b".TH " not in f.read():
                    fail("the man page %s has no .TH line" % page)

    appstream_clean(["validate", "--no-net", regular(root, share + "/" + METAINFO)], "the installed metainfo")
    return launcher, qmtool, data


def run_launcher(s, launcher, qmtool, data, data_home=None):
    """Starts the installed launcher in a real window with HOME in a fresh
    folder, from a folder of its own, and with XDG_DATA_HOME set to
    `data_home` (or unset): the language screen and the title must show as
    the headless render of the installed files shows them, and the language
    choice must land in DATA_HOME/quillmarsh/data/sd/ next to a link to the
    installed data set. Returns that game folder."""
    ref_folder = tempfile.mkdtemp(prefix="ref-", dir=s.dir)
    os.makedirs(os.path.join(ref_folder, "data", "sd"))
    os.symlink(data, os.path.join(ref_folder, "data.zq"))
    refs = desktop.headless_shots(qmtool, ref_folder, "121 Z\n122 none\n", {"language": 119, "title": 145}, s.dir)

    home = tempfile.mkdtemp(prefix="home-", dir=s.dir)
    s.start_x(800, 600)
    env = s.game_env()
    env["HOME"] = home
    if data_home:
        env["XDG_DATA_HOME"] = data_home
    else:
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

    folder = os.path.join(data_home or os.path.join(home, ".local", "share"), "quillmarsh")
    if not os.path.isfile(os.path.join(folder, "data", "sd", "lng.zq")):
        fail("no language choice under %s/data/sd/ (the home folder holds %r, the data folder %r)" %
             (folder, walk(home), walk(data_home) if data_home else []))
    link = os.path.join(folder, "data.zq")
    if not os.path.islink(link) or os.path.realpath(link) != os.path.realpath(data):
        fail("%s is not a link to the installed data set %s" % (link, data))
    if os.listdir(elsewhere):
        fail("the launcher left files where it was started: %r" % os.listdir(elsewhere))
    return folder


def walk(top):
    return [os.path.relpath(os.path.join(d, f), top) for d, _, files in os.walk(top) for f in files]
