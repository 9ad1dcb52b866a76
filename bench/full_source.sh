# Sourced by the benchmarks: make_full_source WORK makes WORK/source.img, a 1.44M diskette of 18
# files of random bytes that fill it but for a few clusters, of sizes that are not whole
# clusters, with the definition file listing them; the files stay in WORK, their names in the
# array `names`.
make_full_source() {
  local work=$1 i name
  mformat -C -i "$work/source.img" -f 1440 ::
  names=()
  : >"$work/DISKTWIN.DFN"
  for i in $(seq 1 18); do
    name=$(printf 'FILE%02d.BIN' "$i")
    head -c $((80896 - 27 * i)) /dev/urandom >"$work/$name"
    mcopy -i "$work/source.img" "$work/$name" "::$name"
    printf '%s\r\n' "$name" >>"$work/DISKTWIN.DFN"
    names+=("$name")
  done
  mcopy -i "$work/source.img" "$work/DISKTWIN.DFN" ::DISKTWIN.DFN
}
