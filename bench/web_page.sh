#!/usr/bin/env bash
# The web page's figures: download sizes (bench/web_sizes.sh), then in
# headless Chromium the time to the first picture and a busy stage at full
# speed (bench/web_page.mjs): frames a second (the game's pace is 31.25),
# pictures shown late, processor time and late sound.
#   bench/web_page.sh [PAGE_DIR] [MODULES_DIR] [SECONDS]
# (defaults build/web and build/web-test/node_modules, which ./quill web-test
# makes). The busy stage: the rival's stage of the key ending's whole game,
# reached unpaced, measured from its 10th frame.
set -euo pipefail
cd "$(dirname "$0")/.."
page=${1:-build/web}
modules=${2:-build/web-test/node_modules}
seconds=${3:-12}
bench/web_sizes.sh "$page"
keys=tests/stages/keys/ending_key.txt
cp bench/web_page.mjs "$(dirname "$modules")/web_page.mjs"
echo "load: $(uptime | sed 's/.*load average: //')"
node "$(dirname "$modules")/web_page.mjs" "$page" "$keys" 4150 "$seconds"
