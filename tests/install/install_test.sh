#!/usr/bin/env bash
# The install a packager makes: `cmake --install BUILD --prefix DIR` puts disktwin and mksample
# in DIR/bin, their manual pages disktwin(1) and mksample(1) in DIR/share/man/man1, the README
# and licence in DIR/share/doc/disktwin and DISKTWIN.COM in DIR/share/disktwin/dos; man finds
# the pages through MANPATH or through DIR/bin on the PATH and shows them without warnings, with
# the program's version and its licence, and the installed programs make a backup of the sample
# headless, judged with mtools and fsck.fat.
#   install_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/disktwin-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.out"
for program in disktwin mksample; do
  [ -x "$prefix/bin/$program" ] || fail "no $prefix/bin/$program"
done
page=$prefix/share/man/man1/disktwin.1
[ -f "$page" ] || { fail "no $page"; exit 1; }
licence=$prefix/share/doc/disktwin/LICENSE
{ grep -qx 'MIT License' "$licence" && grep -qx 'Copyright (c) 2026 The DISKTWIN developers' "$licence"; } ||
  fail "no MIT licence of the DISKTWIN developers in $licence"
[ -f "$prefix/share/doc/disktwin/README.md" ] || fail "no $prefix/share/doc/disktwin/README.md"
if [ -f "$build/dos/DISKTWIN.COM" ]; then
  cmp -s "$build/dos/DISKTWIN.COM" "$prefix/share/disktwin/dos/DISKTWIN.COM" ||
    fail "$prefix/share/disktwin/dos/DISKTWIN.COM is not the build's DISKTWIN.COM"
fi

# Found by name where the prefix's manual pages are looked up: through MANPATH, or through the
# programs' directory on the PATH (with no MANPATH, man looks beside each directory of the PATH).
for name in disktwin mksample; do
  want=$prefix/share/man/man1/$name.1
  found=$(MANPATH=$prefix/share/man man -w "$name" 2>&1) || fail "man -w $name: $found"
  [ "$found" = "$want" ] || fail "man -w $name gives '$found', not $want"
  found=$(env -u MANPATH PATH="$prefix/bin:$PATH" man -w "$name" 2>&1) ||
    fail "man -w $name with $prefix/bin on the PATH: $found"
  [ "$found" = "$want" ] || fail "man -w $name with $prefix/bin on the PATH gives '$found'"
done

# Shown without a warning, with every part a reader looks for.
MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
  fail "man -l failed: $(cat "$work/warnings.txt")"
[ ! -s "$work/warnings.txt" ] || fail "man --warnings: $(cat "$work/warnings.txt")"
MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/mksample.1" >"$work/mksample.txt" \
  2>"$work/warnings.txt" || fail "man -l mksample.1 failed: $(cat "$work/warnings.txt")"
[ ! -s "$work/warnings.txt" ] || fail "man --warnings mksample.1: $(cat "$work/warnings.txt")"
# mksample's page names each option of its usage text.
"$prefix/bin/mksample" --help >"$work/mksample-help.txt"
for word in sample blank --fragmented 1.44M 720K 1.2M 360K; do
  grep -q -- "$word" "$work/mksample-help.txt" || fail "mksample --help doesn't name $word"
  grep -q -- "$word" "$work/mksample.txt" || fail "the mksample page doesn't name $word"
done
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "KEY SCRIPTS" "SCREEN LOG" "EXIT STATUS" \
  FILES EXAMPLES COPYRIGHT; do
  grep -q "^$heading\$" "$work/page.txt" || fail "the page has no $heading section"
done
# Both pages carry the program's version in their footers, and name the licence.
version=$("$prefix/bin/disktwin" --version)
version=${version#disktwin }
version=${version%% *}
[ -n "$version" ] || fail "disktwin --version gives no version"
for text in "$work/page.txt" "$work/mksample.txt"; do
  tail -n 1 "$text" | grep -Eq "^disktwin $version( |\$)" ||
    fail "$(basename "$text" .txt)'s footer is not disktwin $version: $(tail -n 1 "$text")"
  sed -n '/^COPYRIGHT$/,/^SEE ALSO$/p' "$text" | tr -s ' \n' ' ' | grep -q 'MIT licence' ||
    fail "$(basename "$text" .txt)'s COPYRIGHT section doesn't name the MIT licence"
done
# Each host option the program's --help names, and each exit status, is in the page.
"$prefix/bin/disktwin" --help >"$work/help.txt"
options=$(grep -o -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u)
[ -n "$options" ] || fail "disktwin --help names no options"
for option in $options; do
  grep -Eq -- "$option([^a-z-]|\$)" "$work/page.txt" || fail "the page doesn't name $option"
done
sed -n '/^EXIT STATUS$/,/^FILES$/p' "$work/page.txt" >"$work/statuses.txt"
for status in 0 1 3 64 66 73 130; do
  grep -Eq "^ +$status +[^ ]" "$work/statuses.txt" || fail "the page doesn't give exit status $status"
done

# The installed programs, run from elsewhere: a headless backup of the sample from A: to B:.
cd "$work"
"$prefix/bin/mksample" sample 1.44M source.img
"$prefix/bin/mksample" blank 1.44M destination.img
status=0
"$prefix/bin/disktwin" -a source.img -b destination.img --screen-log screens.jsonl \
  --keys '<Enter>SSADBM1<Esc>M<Enter><Enter><Enter>QE' >"$work/run.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installed disktwin ended with status $status: $(cat "$work/run.out")"
grep -q 'successfully   created' screens.jsonl || fail "no success box in the screen log"
export MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1
listing=$(mdir -b -i destination.img ::) || fail "mdir can't read the backup: $listing"
expected=$(printf '::/%s\n' DIAG.SYS DISKTWIN.DFN README.TXT EMPTY.DAT LARGE.DAT)
[ "$listing" = "$expected" ] || fail "the backup holds:"$'\n'"$listing"$'\n'"not:"$'\n'"$expected"
fsck=$(fsck.fat -n destination.img 2>&1) || fail "fsck.fat: $fsck"
for name in DIAG.SYS LARGE.DAT; do
  cmp -s <(mcopy -n -i source.img "::$name" -) <(mcopy -n -i destination.img "::$name" -) ||
    fail "$name differs from the source's"
done

if [ "$failures" -gt 0 ]; then
  echo "install: $failures failed" >&2
  exit 1
fi
echo "install: all checks passed"
