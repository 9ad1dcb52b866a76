#!/usr/bin/env bash
# Makes the README's pictures from the program's own screens: runs DISKTWIN
# headless on a sample diskette with a key script for each picture and renders
# the screen it waits on last as a PNG in docs/pictures/.
#   tools/pictures/make_pictures.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target disktwin mksample >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/mksample sample 1.44M "$work/sample.img"
build/mksample blank 1.44M "$work/blank.img"
mkdir -p docs/pictures

# picture NAME KEYS TEXT: the screen the program waits on after KEYS, which
# must show TEXT.
picture() {
  local status=0
  build/disktwin -a "$work/sample.img" -b "$work/blank.img" --keys "$2" \
    --screen-log "$work/$1.jsonl" >/dev/null 2>&1 || status=$?
  # The key script runs out at the wanted screen: that ends the run with 3.
  if [ "$status" -ne 3 ]; then
    echo "make_pictures: $1: the program ended with status $status" >&2
    exit 1
  fi
  python3 tools/pictures/screen_png.py "$work/$1.jsonl" "docs/pictures/$1.png" --expect "$3"
  echo "docs/pictures/$1.png"
}

picture title '' 'Version 1.03'
# Selections, Destination Media: the media pull-down over the Selections pull-down.
picture menu '<Enter>SM' '360K 5.25 in.'
# F1 on the menu bar's Make Backup.
picture help '<Enter><Right><F1>' 'Make Backup Menu'
# Source A:, destination B:, 1.44M media, Make Backup, both prompts answered.
picture success '<Enter>SSADBM1<Esc>M<Enter><Enter>' 'successfully   created'
