#!/usr/bin/env bash
# Makes the README's screenshots in docs/ from the built game with qmtool run
# (the headless render) and the key scripts in tools/screenshots/, each scaled
# to half size in 256 colours (a few tens of KB each).
#   tools/screenshots.sh [BUILD_DIR]   (default build/release; needs the data set in build/run)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/release}
qmtool=$build/tools/qmtool/qmtool
dataset=$root/build/run/data.zq
keys=$root/tools/screenshots
out=$root/docs
for need in "$qmtool" "$dataset"; do
  [ -e "$need" ] || { echo "screenshots: $need is missing: build first (./quill build)" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "screenshots: ImageMagick's convert is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# A fresh game folder: a link to the data set and empty saves.
game() {
  mkdir -p "$work/$1/data/sd"
  ln -sfn "$dataset" "$work/$1/data.zq"
  echo "$work/$1"
}

# shot NAME GAME_DIR FRAME [qmtool run arguments...]: one frame, halved.
shot() {
  local name=$1 dir=$2 frame=$3
  shift 3
  "$qmtool" run "$dir" --frames $((frame + 1)) --shot "$frame:$work/$name.png" "$@" >/dev/null
  convert "$work/$name.png" -resize 50% -strip -colors 256 -define png:compression-level=9 "png8:$out/$name.png"
  echo "docs/$name.png"
}

shot title "$(game title)" 145 --keys "$keys/title.txt"
shot novel-ja "$(game ja)" 300 --keys "$keys/novel-ja.txt"
shot novel-en "$(game en)" 300 --keys "$keys/novel-en.txt"
shot stage "$(game stage)" 150 --stage "$root/content/data/game/sr.txt"

# The score table: two games recorded first (Ok tapped through the start,
# then the runner left to itself until it dies), then the score browser.
scores=$(game scores)
"$qmtool" run "$scores" --keys "$keys/two-games.txt" --frames 4000 --no-draw >/dev/null
shot scores "$scores" 260 --keys "$keys/scores.txt"
