#!/usr/bin/env bash
# Builds the web page into OUT (default build/web): index.html, quillmarsh.js,
# quillmarsh.wasm and quillmarsh.data (the packed data set). Needs the desktop
# release build's data set (build/run/data.zq); ./quill web makes it first.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/web}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
dist/web/build-deps.sh build/web-src build/web-deps
emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQM_WEB_DEPS="$PWD/build/web-deps" -DQM_WEB_DATA="$PWD/build/run/data.zq" >/dev/null
cmake --build build/web-cmake --target quillmarsh
mkdir -p "$out"
for f in quillmarsh.js quillmarsh.wasm quillmarsh.data; do
  cp -f "build/web-cmake/page/$f" "$out/$f"
done
cp -f src/platform/web/index.html "$out/index.html"
