#!/usr/bin/env bash
# Times a complete batch backup (disktwin --backup 1.44M SOURCE DESTINATION, the destination
# made by the run) of a full 1.44M diskette of 18 files of random bytes, and of the 1.44M
# sample diskette (mostly free, as diagnostic diskettes are), from its raw image and from its
# archives: TeleDisk with advanced compression (dsktrans's TeleDisk file compressed by
# pack_teledisk, the tests' LZHUF compressor), CopyQM, and, for comparison, plain TeleDisk,
# ImageDisk and QRST (all written by libdsk's dsktrans, Debian package libdsk-utils). Every
# backup is checked to be the raw image's byte for byte (SOURCE_DATE_EPOCH fixes the files'
# time). Prints the median of each over the rounds, and each archive's median over the raw
# image's, held to at most 1.5 for TeleDisk with advanced compression and for CopyQM on the
# full diskette.
#
#   bench/archive_bench.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-20}
program="$build/disktwin"
pack="$build/pack_teledisk"
for tool in "$program" "$pack"; do
  [ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
done
command -v dsktrans >/dev/null || { echo "no dsktrans (Debian package libdsk-utils)" >&2; exit 1; }
export MTOOLS_SKIP_CHECK=1 SOURCE_DATE_EPOCH=1700000000

work=$(mktemp -d /tmp/disktwin-archive-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The full source: 18 files that fill a 1.44M diskette but for a few clusters
# (bench/full_source.sh), as bench/backup_bench.sh backs it up; and the sample.
source bench/full_source.sh
make_full_source "$work"
source="$work/source.img"
[ -x "$build/mksample" ] || { echo "no $build/mksample: build first" >&2; exit 1; }
"$build/mksample" sample 1.44M "$work/sample.img"

kinds=(raw td-advanced copyqm teledisk imagedisk qrst)
now() { echo "${EPOCHREALTIME/./}"; }  # microseconds, without starting a process
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# bench NAME RAW_IMAGE DESCRIPTION: the archives of the image, the rounds, the table.
bench() {
local name=$1 raw=$2 description=$3
declare -A path=([raw]="$raw" [td-advanced]="$work/$name.td" [copyqm]="$work/$name.cqm"
  [teledisk]="$work/$name.td0" [imagedisk]="$work/$name.imd" [qrst]="$work/$name.qrs")
dsktrans -itype raw -otype tele "$raw" "${path[teledisk]}" >/dev/null
"$pack" "${path[teledisk]}" "${path[td-advanced]}"
dsktrans -itype raw -otype copyqm "$raw" "${path[copyqm]}" >/dev/null
dsktrans -itype raw -otype imd "$raw" "${path[imagedisk]}" >/dev/null
dsktrans -itype raw -otype qrst "$raw" "${path[qrst]}" >/dev/null

declare -A times
for kind in "${kinds[@]}"; do times[$kind]=""; done
for round in $(seq 1 "$rounds"); do
  for kind in "${kinds[@]}"; do
    rm -f "$work/$kind.img"
    start=$(now)
    "$program" --quiet --backup 1.44M "${path[$kind]}" "$work/$kind.img"
    times[$kind]+="$(($(now) - start)) "
  done
done
for kind in "${kinds[@]}"; do
  cmp -s "$work/$kind.img" "$work/raw.img" ||
    { echo "the backup from $kind is not the one from the raw image" >&2; exit 1; }
done

declare -A med
for kind in "${kinds[@]}"; do med[$kind]=$(echo "${times[$kind]}" | median); done

echo "source: $description; rounds: $rounds"
printf '%-34s %10s %10s %8s\n' "batch backup from" "bytes" "median ms" "/ raw"
for kind in "${kinds[@]}"; do
  printf '%-34s %10d %10.2f %8.2f\n' "$kind" "$(stat -c %s "${path[$kind]}")" \
    "$(awk -v t="${med[$kind]}" 'BEGIN { print t / 1000 }')" \
    "$(awk -v t="${med[$kind]}" -v r="${med[raw]}" 'BEGIN { print t / r }')"
done
[ "$name" = full ] || { echo; return; }
for kind in td-advanced copyqm; do
  awk -v t="${med[$kind]}" -v r="${med[raw]}" -v k="$kind" 'BEGIN {
    printf "%s / raw: %5.2f   (target: at most 1.5)   %s\n", k, t / r, (t / r <= 1.5 ? "met" : "NOT MET")
  }'
done
}

bench sample "$work/sample.img" "the 1.44M sample diskette (5 listed files, the rest free)"
bench full "$source" "a full 1.44M diskette of 18 files of random bytes"
