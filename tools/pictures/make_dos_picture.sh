#!/usr/bin/env bash
# Makes the README's picture of the DOS build: DISKTWIN.COM running on the emulated PC of the
# emulator tests (DOSBox-X), the emulator's own screenshot after a key script, in
# docs/pictures/dos.png. Needs the emulator tests' npm packages (npm ci in tests/pc/dos/emulator).
#   tools/pictures/make_dos_picture.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
mkdir -p docs/pictures
# Selections, Destination Media: the media pull-down over the Selections pull-down.
node tests/pc/dos/emulator/picture.js --build-dir build --keys '<Enter>SM' --expect '360K 5.25 in.' \
  --out docs/pictures/dos.png
echo docs/pictures/dos.png
