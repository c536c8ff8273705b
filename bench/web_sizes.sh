#!/usr/bin/env bash
# Download sizes of the web page: each file as it is and compressed (gzip -9
# and, when installed, brotli), in bytes.
#   bench/web_sizes.sh [PAGE_DIR]   (default build/web, made by ./quill web)
set -euo pipefail
dir=${1:-build/web}
printf '%-18s %10s %10s %10s\n' file bytes gzip brotli
for f in index.html quillmarsh.js quillmarsh.wasm quillmarsh.data; do
  [ -f "$dir/$f" ] || { echo "missing $dir/$f (build it with ./quill web --no-serve)"; exit 1; }
  raw=$(stat -c%s "$dir/$f")
  gz=$(gzip -9c "$dir/$f" | wc -c)
  br=-
  command -v brotli >/dev/null && br=$(brotli -c "$dir/$f" | wc -c)
  printf '%-18s %10s %10s %10s\n' "$f" "$raw" "$gz" "$br"
done
