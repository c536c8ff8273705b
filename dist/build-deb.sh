#!/bin/sh
# Builds the Debian package with Debian's own tools (dpkg-buildpackage and
# debhelper):
#   dist/build-deb.sh OUT_DIR   ->  OUT_DIR/quillmarsh_VERSION_ARCH.deb
# The source tree is copied to OUT_DIR/quillmarsh-VERSION (without build/
# and .git), with dist/debian as its debian/ folder, so the package build
# never touches the working tree. Every Build-Depends must be installed
# (./quill deb installs them).
set -eu
[ $# -eq 1 ] || { echo "usage: $0 OUT_DIR" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
case $out/ in
  "$src"/build/*) ;;
  "$src"/*) echo "build-deb: OUT_DIR must lie outside the source tree or under build/" >&2; exit 2 ;;
esac

version=$(dpkg-parsechangelog -l "$src/dist/debian/changelog" -S Version)
tree=$out/quillmarsh-$version
rm -rf "$tree" "$out"/quillmarsh_* "$out"/quillmarsh-dbgsym_*
mkdir -p "$tree"
tar -C "$src" --exclude=./build --exclude=./.git --exclude=__pycache__ -cf - . | tar -C "$tree" -xf -
rm -rf "$tree/debian"
cp -R "$src/dist/debian" "$tree/debian"

# Two jobs (qmgen draws on two threads of its own), no tests, no separate
# debug-symbol package. The compiler cache is the caller's when ccache is
# installed: debhelper runs the build with a HOME of its own.
DEB_BUILD_OPTIONS="nocheck noddebs parallel=2${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
export DEB_BUILD_OPTIONS
if command -v ccache >/dev/null 2>&1; then
  CCACHE_DIR=${CCACHE_DIR:-$(ccache --get-config cache_dir)}
  CCACHE_BASEDIR=$tree
  export CCACHE_DIR CCACHE_BASEDIR
fi
cd "$tree"
dpkg-buildpackage --build=binary --no-sign
cd "$out"
rm -rf "$tree"
ls "$out"/quillmarsh_"$version"_*.deb
