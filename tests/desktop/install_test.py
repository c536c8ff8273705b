"""Installing the game into a temporary prefix: the files land where Linux
desktops look for them, and the installed launcher starts the game in a
per-user folder under the XDG data folder, where the saves then land.

usage: install_test.py BUILD_DIR CMAKE"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import installed  # noqa: E402
from desktop import fail  # noqa: E402

BUILD_DIR, CMAKE = sys.argv[1:3]


def install(s):
    prefix = os.path.join(s.dir, "prefix")
    r = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("cmake --install failed: " + r.stdout + r.stderr)
    return prefix


def main():
    desktop.need("Xvfb", "xdotool", "xwd", "convert", "compare", "desktop-file-validate", "appstreamcli")
    if not os.path.isfile(os.path.join(BUILD_DIR, "cmake_install.cmake")):
        fail("no build tree at %s" % BUILD_DIR)
    with desktop.Session("install") as s:
        prefix = install(s)
        launcher, qmtool, data = installed.check_files(prefix, installed.PREFIX_LAYOUT)
        # XDG_DATA_HOME unset: the saves go under ~/.local/share.
        installed.run_launcher(s, launcher, qmtool, data)


if __name__ == "__main__":
    desktop.run_main(main)
