#!/usr/bin/env bash
# Runs the fuzz targets for a while, half the time each: disktwin_fuzz (clang's libFuzzer over
# source diskette images, backed up in process), seeded from the four sample diskettes and the
# inputs kept in fuzz/regressions; and disktwin_archive_fuzz (over ImageDisk, TeleDisk, CopyQM
# and QRST archives, decoded and read), seeded from the archives libdsk's dsktrans writes of
# the samples (a TeleDisk one also compressed, by pack_teledisk) and the inputs kept in
# fuzz/archive_regressions. The corpora they grow stay in BUILD_DIR/fuzz/ for the next run;
# an input found wrong lands in BUILD_DIR/fuzz/found and ends the run with a failure.
#
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDISKTWIN_FUZZ=ON
#   cmake --build build-fuzz --target disktwin_fuzz disktwin_archive_fuzz pack_teledisk mksample
#   fuzz/run.sh [BUILD_DIR] [SECONDS]      (defaults: build-fuzz, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
for program in disktwin_fuzz disktwin_archive_fuzz pack_teledisk mksample; do
  [ -x "$build/$program" ] ||
    { echo "no $build/$program: configure and build as above first" >&2; exit 1; }
done
command -v dsktrans >/dev/null ||
  { echo "no dsktrans (Debian package libdsk-utils) for the archive seeds" >&2; exit 1; }

work="$build/fuzz"
mkdir -p "$work/seeds" "$work/corpus" "$work/archive-seeds" "$work/archive-corpus" "$work/found"
for media in 1.44M 720K 1.2M 360K; do
  "$build/mksample" sample "$media" "$work/seeds/sample-$media.img"
  for type in imd tele copyqm qrst; do
    dsktrans -itype raw -otype "$type" "$work/seeds/sample-$media.img" \
      "$work/archive-seeds/sample-$media.$type" >/dev/null
  done
done
"$build/pack_teledisk" "$work/archive-seeds/sample-360K.tele" "$work/archive-seeds/sample-360K.td"

# One target's turn: SECONDS/2, from its corpus, its seeds and its regressions.
fuzz() {
  local target=$1 corpus=$2 seeds=$3 regressions=$4
  if ! "$build/$target" -max_len=131072 -max_total_time=$((seconds / 2)) -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/found/" \
      "$corpus" "$seeds" "$regressions"; then
    echo "fuzz/run.sh: an input $target found wrong is in $work/found: fix what it shows and" \
         "keep it in $regressions, which the tests replay" >&2
    exit 1
  fi
}
# An image is taken by its first 128 KB (the sample's files lie within them); the rest of the
# diskette reads as zeros. An archive of the samples is smaller than that.
fuzz disktwin_fuzz "$work/corpus" "$work/seeds" fuzz/regressions
fuzz disktwin_archive_fuzz "$work/archive-corpus" "$work/archive-seeds" fuzz/archive_regressions
