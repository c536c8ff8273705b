"""The Debian package on this machine, end to end: dist/build-deb.sh builds
it, lintian finds no error and no warning in it, it carries the game where
Debian puts games with dependencies that name the package of every library
its programs load (and that apt resolves on an empty system), `apt-get
install ./FILE.deb` installs it, the installed launcher starts the game in a
real window (Xvfb) and the saves land in the player's XDG data folder, and
`apt-get remove` takes away every file it brought, leaving the saves.

It installs into the running system, so it needs root and skips without it;
it refuses to run when the package is installed already, and it removes the
package again whatever happens.

usage: package_test.py SOURCE_DIR WORK_DIR PROJECT_VERSION"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import installed  # noqa: E402
from desktop import fail  # noqa: E402

SOURCE_DIR, WORK_DIR, PROJECT_VERSION = sys.argv[1:4]
PACKAGE = "quillmarsh"
# What the system watches outside the package's own files: its file lists,
# the folders packages install to, the games' state folder.
WATCHED = ("/usr", "/etc", "/opt", "/var/games", "/var/lib/dpkg/info")


def run(args, what, env=None, log=None):
    r = subprocess.run(args, capture_output=True, text=True, env=env)
    if log:
        with open(log, "w") as f:
            f.write(r.stdout + r.stderr)
    if r.returncode != 0:
        tail = "\n".join((r.stdout + r.stderr).splitlines()[-30:])
        fail("%s failed (status %d):\n%s" % (what, r.returncode, tail))
    return r.stdout


def apt_env():
    env = dict(os.environ)
    env["DEBIAN_FRONTEND"] = "noninteractive"
    return env


def status():
    """dpkg's status of the package: "installed", "config-files", ... or "" when unknown."""
    r = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def build():
    start = time.monotonic()
    os.makedirs(WORK_DIR, exist_ok=True)
    run([os.path.join(SOURCE_DIR, "dist", "build-deb.sh"), WORK_DIR], "the package build (dist/build-deb.sh)",
        log=os.path.join(WORK_DIR, "build.log"))
    arch = run(["dpkg", "--print-architecture"], "dpkg --print-architecture").strip()
    deb = os.path.join(os.path.abspath(WORK_DIR), "%s_%s_%s.deb" % (PACKAGE, PROJECT_VERSION, arch))
    if not os.path.isfile(deb):
        fail("the package build made no %s (the folder holds %r)" % (deb, os.listdir(WORK_DIR)))
    print("package build: %.0f s" % (time.monotonic() - start))
    return deb


def check_lintian(deb):
    r = subprocess.run([desktop.find_tool("lintian"), "--fail-on", "error,warning", deb],
                       capture_output=True, text=True)
    tags = [line for line in r.stdout.splitlines() if line[:2] in ("E:", "W:")]
    if r.returncode != 0 or tags:
        fail("lintian (status %d):\n%s%s" % (r.returncode, r.stdout, r.stderr))


def dependencies(deb):
    """The package names of the Depends field."""
    field = run(["dpkg-deb", "-f", deb, "Depends"], "dpkg-deb -f Depends")
    return {alt.split()[0] for dep in field.split(",") for alt in dep.split("|") if alt.strip()}


def library_owners(root):
    """{soname: the package that holds it} for every library the package's
    programs load themselves (their NEEDED entries), found as the dynamic
    loader finds them."""
    owners = {}
    for d, _, files in os.walk(root):
        for name in files:
            path = os.path.join(d, name)
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run(["readelf", "-d", path], "readelf"))
            found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", path], "ldd " + path), re.M))
            for soname in needed:
                if soname not in found:
                    fail("%s needs %s, which this machine does not have" % (path, soname))
                owners[soname] = owner(found[soname])
    if not owners:
        fail("found no program that loads a shared library in the package")
    return owners


def owner(path):
    real = os.path.realpath(path)
    for candidate in (path, real, re.sub(r"^/usr/", "/", real), re.sub(r"^/(lib|bin)", r"/usr/\1", real)):
        r = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if r.returncode == 0:
            return r.stdout.split(":")[0].strip()
    fail("no Debian package holds %s" % path)


def check_dependencies(deb, root):
    """Depends names the package of every library; apt, planning the install
    on a system with nothing installed, pulls all of them in."""
    depends = dependencies(deb)
    for soname, package in sorted(library_owners(root).items()):
        if package not in depends:
            fail("the package's programs load %s from %s, which Depends does not name: %s" %
                 (soname, package, ", ".join(sorted(depends))))
    empty = os.path.join(WORK_DIR, "empty-status")
    open(empty, "w").close()
    plan = run(["apt-get", "install", "--simulate", "-o", "Dir::State::status=" + empty, deb],
               "apt-get install --simulate on an empty system (are apt's package lists there? apt-get update)",
               env=apt_env())
    pulled = set(re.findall(r"^Inst (\S+)", plan, re.M))
    if PACKAGE not in pulled or depends - pulled:
        fail("on an empty system apt would not install %s" % ", ".join(sorted((depends | {PACKAGE}) - pulled)))
    print("dependencies: %s; %d packages on an empty system" % (", ".join(sorted(depends)), len(pulled)))


def snapshot():
    paths = set()
    for top in WATCHED:
        for d, dirs, files in os.walk(top):
            paths.add(d)
            paths.update(os.path.join(d, n) for n in dirs + files)
    return paths


def install(deb):
    log = run(["apt-get", "install", "-y", "--no-install-recommends", deb], "apt-get install " + deb, env=apt_env())
    if status() != "installed":
        fail("after apt-get install the package is %r:\n%s" % (status(), log))
    for package in dependencies(deb):
        r = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", package], capture_output=True, text=True)
        if r.stdout.strip() != "installed":
            fail("the dependency %s is not installed after apt-get install" % package)


def remove():
    run(["apt-get", "remove", "-y", PACKAGE], "apt-get remove " + PACKAGE, env=apt_env())


def owned(paths):
    """Those of `paths` that an installed package claims."""
    paths, claimed = sorted(paths), set()
    for k in range(0, len(paths), 500):
        r = subprocess.run(["dpkg-query", "-S"] + paths[k:k + 500], capture_output=True, text=True)
        claimed.update(line.split(": ", 1)[1] for line in r.stdout.splitlines() if ": " in line)
    return claimed


def check_removed(before, saves):
    """Paths that came or went between the two snapshots are faults unless an
    installed package claims them (another package installed meanwhile)."""
    left = status()
    if left not in ("", "not-installed"):
        fail("after apt-get remove the package is still %r" % left)
    after = snapshot()
    came = (after - before) - owned(after - before)
    if came:
        fail("apt-get remove left behind: %s" % ", ".join(sorted(came)[:20]))
    went = owned(before - after)
    if went:
        fail("installing and removing the package took away other packages' files: %s" %
             ", ".join(sorted(went)[:20]))
    kept = installed.walk(saves)
    if "data/sd/lng.zq" not in kept:
        fail("the player's saves are gone after apt-get remove: %s holds %r" % (saves, kept))


def main():
    if os.geteuid() != 0:
        print("SKIP: installs the package into this system with apt-get: run as root")
        sys.exit(desktop.SKIP)
    desktop.need("dpkg-buildpackage", "dh", "lintian", "appstreamcli", "apt-get", "readelf", "Xvfb", "xdotool",
                 "xwd", "convert", "compare", "desktop-file-validate")
    if status() not in ("", "not-installed"):
        fail("%s is %s on this machine already: remove it first (apt-get remove %s)" % (PACKAGE, status(), PACKAGE))
    deb = build()
    check_lintian(deb)
    with desktop.Session("package") as s:
        root = os.path.join(s.dir, "root")
        run(["dpkg-deb", "-x", deb, root], "dpkg-deb -x")
        installed.check_files(root, installed.DEBIAN_LAYOUT)
        installed.appstream_clean(["validate-tree", "--no-net", root], "the package's files")
        check_dependencies(deb, root)

        before = snapshot()
        try:
            install(deb)
            launcher, qmtool, data = installed.check_files("/", installed.DEBIAN_LAYOUT)
            data_home = tempfile.mkdtemp(prefix="xdg-data-", dir=s.dir)
            saves = installed.run_launcher(s, launcher, qmtool, data, data_home)
        finally:
            if status() not in ("", "not-installed"):
                remove()
        check_removed(before, saves)


if __name__ == "__main__":
    desktop.run_main(main)
