"""The packaging files agree with the build and with what the package
carries: one version everywhere, AppStream metadata that validates, and a
copyright file that names every type face drawn into the data set with its
font package. Needs no root and no package build.

usage: package_files_test.py SOURCE_DIR PROJECT_VERSION"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import installed  # noqa: E402
from desktop import fail  # noqa: E402

SOURCE_DIR, PROJECT_VERSION = sys.argv[1:3]
DIST = os.path.join(SOURCE_DIR, "dist")
METAINFO = os.path.join(DIST, os.path.basename(installed.METAINFO))


def changelog_versions():
    r = subprocess.run([desktop.find_tool("dpkg-parsechangelog"), "-l", os.path.join(DIST, "debian", "changelog"),
                        "--all", "-S", "Version"], capture_output=True, text=True)
    if r.returncode != 0:
        fail("dpkg-parsechangelog: " + r.stderr)
    return r.stdout.split()


def check_versions():
    """The newest changelog entry and the newest AppStream release are the
    build's version; every release listed has its changelog entry."""
    logged = changelog_versions()
    if not logged or logged[0] != PROJECT_VERSION:
        fail("dist/debian/changelog starts at %r, the build is version %s: add an entry" %
             (logged[:1], PROJECT_VERSION))
    releases = [r.get("version") for r in ET.parse(METAINFO).getroot().iter("release")]
    if not releases or releases[0] != PROJECT_VERSION:
        fail("the metainfo's newest release is %r, the build is version %s" % (releases[:1], PROJECT_VERSION))
    missing = [v for v in releases if v not in logged]
    if missing:
        fail("releases without a changelog entry: %s" % ", ".join(missing))


def check_manual_dates():
    """Each manual page carries the date of the newest release."""
    dates = [r.get("date") for r in ET.parse(METAINFO).getroot().iter("release")]
    for name in sorted(os.listdir(DIST)):
        if not name.endswith(".6"):
            continue
        head = re.search(r'^\.TH \S+ \S+ "([^"]*)"', open(os.path.join(DIST, name), encoding="utf-8").read(), re.M)
        if not head or not dates or head.group(1) != dates[0]:
            fail("dist/%s is dated %r, the newest release %r" % (name, head.group(1) if head else None, dates[:1]))


def check_metainfo():
    installed.appstream_clean(["validate", "--no-net", METAINFO], METAINFO)
    root = ET.parse(METAINFO).getroot()
    launch = [e.text for e in root.iter("launchable") if e.get("type") == "desktop-id"]
    if launch != ["quillmarsh.desktop"] or not os.path.isfile(os.path.join(DIST, launch[0])):
        fail("the metainfo launches %r, not the desktop entry dist/quillmarsh.desktop" % launch)
    languages = {e.get("{http://www.w3.org/XML/1998/namespace}lang") for e in root.find("description")}
    if languages != {None, "ja"}:
        fail("the description's paragraphs are in %r, not English and Japanese" % languages)
    shots = [os.path.basename(e.text) for e in root.iter("image")]
    readme = open(os.path.join(SOURCE_DIR, "README.md")).read()
    for shot in shots:
        if "docs/" + shot not in readme or not os.path.isfile(os.path.join(SOURCE_DIR, "docs", shot)):
            fail("the screenshot %s is not one of the README's pictures" % shot)


def generator_faces():
    """Every type face the data set generator names."""
    faces = set()
    folder = os.path.join(SOURCE_DIR, "tools", "contentgen")
    for name in os.listdir(folder):
        if name.endswith((".h", ".cpp")):
            text = open(os.path.join(folder, name), encoding="utf-8").read()
            faces.update(re.findall(r'\bkFace\w* = "([^"]+)"', text))
            faces.update(re.findall(r'\.face = "([^"]+)"', text))
    if not faces:
        fail("found no type face in tools/contentgen: the pattern this test reads them with is out of date")
    return faces


def check_copyright():
    """Each face the generator draws with, and each font package the build
    depends on, is named in the copyright file, and each licence a paragraph
    names has its text."""
    text = open(os.path.join(DIST, "debian", "copyright"), encoding="utf-8").read()
    missing = sorted(f for f in generator_faces() if f not in text)
    if missing:
        fail("dist/debian/copyright does not name the type faces %s" % ", ".join(missing))
    control = open(os.path.join(DIST, "debian", "control"), encoding="utf-8").read()
    for package in re.findall(r"\b(fonts-[a-z0-9-]+)", control):
        if package not in text:
            fail("dist/debian/copyright does not name the font package %s" % package)
    named = set()
    for value in re.findall(r"^License: (.+)$", text, re.M):
        named.update(v.strip() for v in value.split(" and "))
    with_text = set(re.findall(r"^License: (\S+)\n ", text, re.M))
    if named - with_text:
        fail("dist/debian/copyright has no text for the licences %s" % ", ".join(sorted(named - with_text)))


def main():
    desktop.need("appstreamcli", "dpkg-parsechangelog")
    check_versions()
    check_manual_dates()
    check_metainfo()
    check_copyright()


if __name__ == "__main__":
    desktop.run_main(main)
