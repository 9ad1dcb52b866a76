#!/usr/bin/env bash
# Times a complete headless backup of a full 1.44M diskette of 18 files, side by side with a
# cp of the same image and with the same job done with mtools (mformat -B with the source's
# boot sector, then one mcopy of the listed files out of the source and one into the
# destination), each of the two followed by an fsync of the image it made (DISKTWIN puts what
# it wrote on the image before it shows the result). Every result is checked with fsck.fat and
# mtype before the figures are printed: the median of each job over the rounds, and the three
# figures the backup is held to, as ratios of medians:
#   - the backup takes at most 2.5 times as long as cp + fsync;
#   - mtools + fsync takes at least 1.5 times as long as the backup;
#   - the backup's peak resident set (GNU time's %M, Debian package time) is at most the listed
#     files' total size plus 8 MB.
#
#   bench/backup_bench.sh [BUILD_DIR] [ROUNDS] [HOST OPTION...]     (defaults: build, 20)
#
# Host options after the rounds go to every backup, e.g. --no-verify to leave out reading the
# backup back.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-20}
options=("${@:3}")
program="$build/disktwin"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
export MTOOLS_SKIP_CHECK=1

work=$(mktemp -d /tmp/disktwin-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The source: 18 files that fill a 1.44M diskette but for a few clusters (bench/full_source.sh).
source bench/full_source.sh
make_full_source "$work"
source="$work/source.img"
free=$(mdir -i "$source" :: | awk '/bytes free/ {gsub(/ /, "", $0); sub(/bytesfree/, ""); print}')
dd if="$source" of="$work/boot.bin" bs=512 count=1 status=none

keys='<Enter>SSADBM1<Esc>M<Enter><Enter><Enter><Esc>E'

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds, without starting a process

prepare_disktwin() { cp "$work/blank.img" "$work/disktwin.img"; }
prepare_cp() { rm -f "$work/cp.img"; }
prepare_mtools() { rm -rf "$work/mtools.img" "$work/out" && mkdir "$work/out"; }

job_disktwin() {
  "$program" "${options[@]}" -a "$source" -b "$work/disktwin.img" --keys "$keys" >/dev/null
}
job_cp() {
  cp "$source" "$work/cp.img"
  sync "$work/cp.img"
}
job_mtools() {
  local from=() to=()
  for name in "${names[@]}"; do
    from+=("::$name")
    to+=("$work/out/$name")
  done
  mformat -C -i "$work/mtools.img" -f 1440 -B "$work/boot.bin" ::
  mcopy -i "$source" "${from[@]}" "$work/out/"
  mcopy -i "$work/mtools.img" "${to[@]}" ::
  sync "$work/mtools.img"
}

mformat -C -i "$work/blank.img" -f 1440 ::

check() {
  local image=$1
  fsck.fat -n "$image" >/dev/null || { echo "$image: fsck.fat finds faults" >&2; exit 1; }
  for name in "${names[@]}"; do
    cmp -s <(mtype -i "$image" "::$name") "$work/$name" ||
      { echo "$image: $name differs" >&2; exit 1; }
  done
}

declare -A times
for job in disktwin cp mtools; do times[$job]=""; done
for round in $(seq 1 "$rounds"); do
  for job in disktwin cp mtools; do
    "prepare_$job"
    start=$(now)
    "job_$job"
    times[$job]+="$(($(now) - start)) "
  done
done
for job in disktwin cp mtools; do check "$work/$job.img"; done

# Peak resident set of one more backup.
command -v /usr/bin/time >/dev/null || { echo "no /usr/bin/time (Debian package time)" >&2; exit 1; }
prepare_disktwin
peak_kb=$(/usr/bin/time -f %M "$program" "${options[@]}" -a "$source" -b "$work/disktwin.img" --keys "$keys" \
  2>&1 >/dev/null | tail -1)
check "$work/disktwin.img"
files_bytes=0
for name in "${names[@]}"; do files_bytes=$((files_bytes + $(stat -c %s "$work/$name"))); done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med
for job in disktwin cp mtools; do med[$job]=$(echo "${times[$job]}" | median); done

echo "source: 18 files of $files_bytes bytes in all, $(du -b "$source" | cut -f1) byte image, ${free:-?} bytes free"
echo "rounds: $rounds${options[*]:+, host options: ${options[*]}}"
printf '%-44s %12s\n' "job (setup not timed)" "median ms"
for job in disktwin cp mtools; do
  case $job in
    disktwin) label="disktwin headless backup (whole run)" ;;
    cp) label="cp of the image + fsync" ;;
    mtools) label="mformat -B + 2 mcopy of the 18 files + fsync" ;;
  esac
  printf '%-44s %12.2f\n' "$label" "$(awk -v t="${med[$job]}" 'BEGIN { print t / 1000 }')"
done
awk -v d="${med[disktwin]}" -v c="${med[cp]}" -v m="${med[mtools]}" -v peak="$peak_kb" \
    -v files="$files_bytes" 'BEGIN {
  limit = files / 1024 + 8 * 1024
  printf "backup / (cp + fsync):     %5.2f   (target: at most 2.5)   %s\n", d / c, (d / c <= 2.5 ? "met" : "NOT MET")
  printf "(mtools + fsync) / backup: %5.2f   (target: at least 1.5)  %s\n", m / d, (m / d >= 1.5 ? "met" : "NOT MET")
  printf "peak RSS: %d KB of at most %d KB (the files + 8 MB)      %s\n", peak, limit, (peak <= limit ? "met" : "NOT MET")
}'
