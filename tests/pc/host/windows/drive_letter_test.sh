#!/usr/bin/env bash
# A backup from drive A: to drive B: of Wine, whose drive letters are links in the prefix to
# diskette images (dosdevices/a:: and b::): A: and \\.\A: open the image as a volume is opened on
# Windows (locked, measured by its length where the geometry call fails, whole sectors). The
# backup must be the Linux build's, byte for byte, and sound to fsck.fat and mtools.
#   drive_letter_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
eval "export $(bash "$here/wine.sh" env "$build")"
export SOURCE_DATE_EPOCH=1700000000
work=$(mktemp -d)
devices=$WINEPREFIX/dosdevices
trap 'rm -f "$devices/a::" "$devices/b::"; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

keys='<Enter>SSADBM1<Esc>M<Enter><Enter><Enter><Esc>E'
"$build/mksample" sample 1.44M linux-a.img
"$build/mksample" blank 1.44M linux-b.img
"$build/disktwin" -a linux-a.img -b linux-b.img --keys "$keys" --screen-log linux.log ||
  fail "the Linux build ended with $?"
ln -sfn "$work/a.img" "$devices/a::"
ln -sfn "$work/b.img" "$devices/b::"
# Both ways of naming a drive: its letter, and its volume's device name.
for drives in 'A: B:' '\\.\A: \\.\B:'; do
  read -r source destination <<<"$drives"
  "$build/mksample" sample 1.44M a.img
  "$build/mksample" blank 1.44M b.img
  status=0
  "$here/wine_run.sh" "$build/windows/disktwin.exe" -a "$source" -b "$destination" \
    --keys "$keys" --screen-log wine.log >wine.out 2>wine.err || status=$?
  [ $status -eq 0 ] || fail "disktwin.exe on $drives ended with $status: $(cat wine.err)"
  cmp linux.log wine.log || fail "$drives: the screen logs differ"
  grep -q 'successfully   created' wine.log || fail "$drives: no success box in the screen log"
  cmp linux-a.img a.img || fail "$drives: the source diskette was changed"
  cmp linux-b.img b.img || fail "$drives: the backup differs from the Linux build's"
  fsck.fat -n b.img >fsck.out || fail "$drives: fsck.fat: $(cat fsck.out)"
  # SOURCE_DATE_EPOCH (2023-11-14 22:13:20 UTC) is the time on the files, in local time.
  mdir -i b.img ::README.TXT | grep -q ' 2023-11-1[45] ' ||
    fail "$drives: the files don't bear SOURCE_DATE_EPOCH"
  for file in DIAG.SYS README.TXT LARGE.DAT; do
    mtype -i a.img "::$file" >source.bin
    mtype -i b.img "::$file" >copy.bin
    cmp source.bin copy.bin || fail "$drives: $file differs from the source's"
  done
  echo "a backup from $source to $destination under Wine, the same as the Linux build's"
done
