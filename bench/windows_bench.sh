#!/usr/bin/env bash
# Times a whole headless backup (the sample 1.44M diskette from A: to B:) by the Linux build
# and by disktwin.exe under Wine, with the tests' Wine prefix and a wine server kept running
# (as the tests run it), and prints the median of each over the rounds and their ratio. Each
# backup is checked with fsck.fat, and the two are compared byte for byte.
#
#   bench/windows_bench.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
rounds=${2:-20}
exe=$build/windows/disktwin.exe
[ -x "$build/disktwin" ] && [ -f "$exe" ] || { echo "no $build/disktwin or $exe: build first" >&2; exit 1; }
wine_sh=$PWD/tests/pc/host/windows/wine.sh
wine_run=$PWD/tests/pc/host/windows/wine_run.sh
bash "$wine_sh" start "$build"
trap 'bash "$wine_sh" stop "$build"; rm -rf "$work"' EXIT
eval "export $(bash "$wine_sh" env "$build")"
export SOURCE_DATE_EPOCH=1700000000
work=$(mktemp -d /tmp/disktwin-wine-bench-XXXXXX)
cd "$work"
"$build/mksample" sample 1.44M a.img
keys='<Enter>SSADBM1<Esc>M<Enter><Enter><Enter><Esc>E'

# run NAME COMMAND...: one backup onto a fresh blank b.img; prints the seconds it took.
run() {
  local name=$1
  shift
  "$build/mksample" blank 1.44M b.img
  local start end
  start=$(date +%s.%N)
  "$@" -a a.img -b b.img --keys "$keys" >/dev/null </dev/null
  end=$(date +%s.%N)
  fsck.fat -n b.img >/dev/null || { echo "$name: fsck.fat finds the backup wrong" >&2; exit 1; }
  cp b.img "$name.img"
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

linux=$(for _ in $(seq "$rounds"); do run linux "$build/disktwin"; done | median)
wine=$(for _ in $(seq "$rounds"); do run wine "$wine_run" "$exe"; done | median)
cmp linux.img wine.img || { echo "the two builds' backups differ" >&2; exit 1; }
printf 'headless backup, median of %d: Linux build %.3f s, disktwin.exe under Wine %.3f s (%.1f times)\n' \
  "$rounds" "$linux" "$wine" "$(awk -v a="$linux" -v b="$wine" 'BEGIN { print b / a }')"
printf 'disktwin.exe: %d bytes\n' "$(stat -c %s "$exe")"
