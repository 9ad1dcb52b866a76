#!/usr/bin/env bash
# Times a complete headless backup of a full 1.44M diskette of 18 files, side by side with a
# cp of the same image and with the same job done with mtools (mformat -B with the source's
# boot sector, then mcopy of the listed files in list order). Every result is checked with
# fsck.fat and mtype before the figures are printed.
#
#   bench/backup_bench.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-20}
program="$build/disktwin"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
export MTOOLS_SKIP_CHECK=1

work=$(mktemp -d /tmp/disktwin-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The source: 18 files that fill a 1.44M diskette but for a few clusters, of sizes that are
# not whole clusters, and the definition file listing them.
source="$work/source.img"
mformat -C -i "$source" -f 1440 ::
names=()
: >"$work/DISKTWIN.DFN"
for i in $(seq 1 18); do
  name=$(printf 'FILE%02d.BIN' "$i")
  head -c $((80896 - 27 * i)) /dev/urandom >"$work/$name"
  mcopy -i "$source" "$work/$name" "::$name"
  printf '%s\r\n' "$name" >>"$work/DISKTWIN.DFN"
  names+=("$name")
done
mcopy -i "$source" "$work/DISKTWIN.DFN" ::DISKTWIN.DFN
free=$(mdir -i "$source" :: | awk '/bytes free/ {gsub(/ /, "", $0); sub(/bytesfree/, ""); print}')
dd if="$source" of="$work/boot.bin" bs=512 count=1 status=none

keys='<Enter>SSADBM1<Esc>M<Enter><Enter><Enter><Esc>E'

now() { date +%s%N; }

# One round of each job; each leaves its result in $work/<job>.img.
prepare_disktwin() { cp "$work/blank.img" "$work/disktwin.img"; }
prepare_cp() { rm -f "$work/cp.img"; }
prepare_mtools() { rm -rf "$work/mtools.img" "$work/out" && mkdir "$work/out"; }

job_disktwin() {
  "$program" -a "$source" -b "$work/disktwin.img" --keys "$keys" >/dev/null
}
job_cp() {
  cp "$source" "$work/cp.img"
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

declare -A total
for job in disktwin cp mtools; do total[$job]=0; done
for round in $(seq 1 "$rounds"); do
  for job in disktwin cp mtools; do
    "prepare_$job"
    start=$(now)
    "job_$job"
    total[$job]=$((total[$job] + $(now) - start))
  done
done
for job in disktwin cp mtools; do check "$work/$job.img"; done

echo "source: 18 files, $(du -b "$source" | cut -f1) byte image, ${free:-?} bytes free"
echo "rounds: $rounds"
printf '%-40s %12s\n' "job (setup not timed)" "ms a round"
for job in disktwin cp mtools; do
  case $job in
    disktwin) label="disktwin headless backup (whole run)" ;;
    cp) label="cp of the image" ;;
    mtools) label="mformat -B + mcopy of the 18 files" ;;
  esac
  printf '%-40s %12.2f\n' "$label" "$(awk -v t="${total[$job]}" -v n="$rounds" 'BEGIN { print t / n / 1e6 }')"
done
