#!/usr/bin/env bash
# Files named in Greek and in Chinese, and a path longer than Windows' old limit of 260
# characters (MAX_PATH): batch and headless runs of disktwin.exe on them, the key file and the
# screen log there too, end with status 0 and leave the same images, screen logs and output as
# the Linux build's on copies of the same diskettes, which mksample.exe makes as mksample does.
#   names_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
eval "export $(bash "$here/wine.sh" env "$build")"
export SOURCE_DATE_EPOCH=1700000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

part=$(printf 'd%.0s' $(seq 60))
long="$part/$part/$part/$part/$part"  # with $work in front some 330 characters
keys='<Enter>SSADBM1<Esc>M<Enter><Enter><Enter><Esc>E'
# A folder; the names of the source, the destination, the key file and the screen log in it.
cases=(
  "δοκιμή|πηγή.img|αντίγραφο.img|πλήκτρα.txt|οθόνη.log"
  "测试|源盘.img|备份.img|按键.txt|屏幕.log"
  "$long|source.img|copy.img|keys.txt|screen.log"
)
for case in "${cases[@]}"; do
  IFS='|' read -r folder source copy keyfile log <<<"$case"
  path="$work/$folder/$copy"
  [ ${#path} -gt 260 ] || [ "$folder" != "$long" ] || fail "the long path has ${#path} characters"
  # Each side's diskettes made by its own mksample.
  mkdir -p "$folder/linux" "$folder/wine"
  for what in "sample 1.44M $source" "blank 1.44M $copy"; do
    read -r kind media name <<<"$what"
    "$build/mksample" "$kind" "$media" "$folder/linux/$name"
    "$here/wine_run.sh" "$build/windows/mksample.exe" "$kind" "$media" "$folder/wine/$name"
    cmp "$folder/linux/$name" "$folder/wine/$name" || fail "$folder: mksample.exe made another $name"
  done
  for side in linux wine; do printf '%s' "$keys" >"$folder/$side/$keyfile"; done
  run() {  # SIDE ARGUMENT...: the build of that side in its folder; its output in SIDE.out
    local side=$1 status=0
    shift
    if [ "$side" = linux ]; then
      "$build/disktwin" "$@" >"$side.out" 2>"$side.err" || status=$?
    else
      "$here/wine_run.sh" "$build/windows/disktwin.exe" "$@" >"$side.out" 2>"$side.err" || status=$?
    fi
    [ $status -eq 0 ] || fail "$folder: the $side build ended with $status: $(cat "$side.err")"
    tr -d '\r' <"$side.out" >"$side.text"
  }
  # Headless, by keys.
  for side in linux wine; do
    run "$side" -a "$folder/$side/$source" -b "$folder/$side/$copy" \
      --keys-file "$folder/$side/$keyfile" --screen-log "$folder/$side/$log"
  done
  cmp "$folder/linux/$log" "$folder/wine/$log" || fail "$folder: the screen logs differ"
  grep -q 'successfully   created' "$folder/wine/$log" || fail "$folder: no success box"
  cmp "$folder/linux/$copy" "$folder/wine/$copy" || fail "$folder: the backups by keys differ"
  cmp linux.text wine.text || fail "$folder: the headless runs' output differs"
  # Batch mode, onto a destination it creates.
  for side in linux wine; do
    run "$side" --backup 1.44M "$folder/$side/$source" "$folder/$side/batch-$copy"
  done
  cmp "$folder/linux/batch-$copy" "$folder/wine/batch-$copy" ||
    fail "$folder: the batch backups differ"
  cmp linux.text wine.text || fail "$folder: the batch runs' output differs"
  fsck.fat -n "$folder/wine/batch-$copy" >fsck.out || fail "$folder: fsck.fat: $(cat fsck.out)"
  echo "$source to $copy in ${folder:0:20}: the Linux build's backups and screens"
done
