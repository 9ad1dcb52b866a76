#!/usr/bin/env bash
# Runs the fuzz target disktwin_fuzz (clang's libFuzzer over source diskette images, backed up
# in process) for a while, seeded from the four sample diskettes and the inputs kept in
# fuzz/regressions. The corpus it grows stays in BUILD_DIR/fuzz/corpus for the next run; an
# input it finds wrong lands in BUILD_DIR/fuzz/found and ends the run with a failure.
#
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDISKTWIN_FUZZ=ON
#   cmake --build build-fuzz --target disktwin_fuzz mksample
#   fuzz/run.sh [BUILD_DIR] [SECONDS]      (defaults: build-fuzz, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
fuzzer="$build/disktwin_fuzz"
[ -x "$fuzzer" ] && [ -x "$build/mksample" ] ||
  { echo "no $fuzzer or $build/mksample: configure and build as above first" >&2; exit 1; }

work="$build/fuzz"
mkdir -p "$work/seeds" "$work/corpus" "$work/found"
for media in 1.44M 720K 1.2M 360K; do
  "$build/mksample" sample "$media" "$work/seeds/sample-$media.img"
done
# An image is taken by its first 128 KB (the sample's files lie within them); the rest of the
# diskette reads as zeros.
if ! "$fuzzer" -max_len=131072 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/found/" \
    "$work/corpus" "$work/seeds" fuzz/regressions; then
  echo "fuzz/run.sh: an input found wrong is in $work/found: fix what it shows and keep it" \
       "in fuzz/regressions, which the tests replay" >&2
  exit 1
fi
