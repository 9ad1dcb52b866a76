#!/usr/bin/env bash
# Makes the README's picture of the web page: build/web/disktwin.html in headless Chromium at
# the success box of the README's key walk, as the web test takes it, in docs/pictures/web.png.
# Needs the web tests' npm packages (npm ci in tests/pc/host/web).
#   tools/pictures/make_web_picture.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
mkdir -p docs/pictures
node tests/pc/host/web/page_test.js --build-dir build --picture docs/pictures/web.png >/dev/null
echo docs/pictures/web.png
