#!/usr/bin/env bash
# Times DISKTWIN.COM's backups in DOSBox-X with the files' blocks in extended memory against
# backups with them in DOS memory: the emulator tests of the groups xms and noxms log, for
# each timed backup, its bytes and the seconds from the Enter at the source prompt to the
# success box, less the waits for a steady screen. Over the rounds this prints the median of
# each and the ratio of the full 1.44M backup of eighteen files with XMS to the same files'
# bytes backed up in parts as large as DOS memory holds without XMS (six of the files a
# time), second for second per byte.
#
#   bench/xms_bench.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
[ -f "$build/dos/DISKTWIN.COM" ] || { echo "no $build/dos/DISKTWIN.COM: build first" >&2; exit 1; }

log=$(mktemp /tmp/disktwin-xms-bench-XXXXXX)
trap 'rm -f "$log"' EXIT
for ((round = 1; round <= rounds; round++)); do
  for group in xms noxms; do
    node tests/pc/dos/emulator/xms_test.js --build-dir "$build" --group "$group" | grep '^# timing: ' >>"$log" ||
      { echo "the $group group failed in round $round" >&2; exit 1; }
  done
done

# "# timing: GROUP | NAME | BYTES bytes | SECONDS s"
awk -F' [|] ' '
  { sub(/^# timing: /, ""); key = $1 ": " $2; bytes[key] = $3 + 0; n[key]++; t[key, n[key]] = $4 + 0 }
  function median(key,   i, j, v, m, tmp) {
    m = n[key]
    for (i = 1; i <= m; i++) v[i] = t[key, i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
    return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
  }
  END {
    for (key in n) {
      printf "%-90s %8d bytes  median %.3f s of %d\n", key, bytes[key], median(key), n[key]
      if (key ~ /^xms: eighteen/) full = key
      if (key ~ /^noxms: half/) half = key
    }
    if (full == "" || half == "") { print "no figures for the ratio" > "/dev/stderr"; exit 1 }
    ratio = (median(full) / bytes[full]) / (median(half) / bytes[half])
    printf "full 1.44M with XMS against the same bytes in parts without XMS, per byte: %.2f\n", ratio
  }' "$log"
