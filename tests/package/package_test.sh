#!/usr/bin/env bash
# The packages as a user gets them, made by CPack from the built tree (what the target
# `package` does after the build): the Debian package holds what it should, passes lintian
# without an error, installs with dpkg, and its disktwin, mksample and manual pages work from
# the system's own places (a batch backup of the sample judged with fsck.fat and mtools); its
# removal leaves nothing behind. The zips for DOS and Windows hold exactly their files, the
# texts with CRLF line ends, DISKTWIN.TXT in code page 437 and 79 columns, both made of the
# README's sections with the licence; the same tree makes the same zips.
#   package_test.sh BUILD SOURCE VERSION CPACK DOS WINDOWS
# DOS and WINDOWS are 1 when that build is configured. Installing takes root (or sudo without
# a password): without either the test ends with status 77, which CTest counts as skipped,
# after the checks that need neither; in CI (CI set) that is a failure.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
version=$3
cpack=$4
with_dos=$5
with_windows=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/disktwin-package-XXXXXX")
installed=0
as_root=()
cleanup() {
  if [ "$installed" = 1 ]; then
    echo "package: removing the disktwin package this test installed" >&2
    "${as_root[@]}" dpkg -r disktwin >/dev/null ||
      echo "package: could not remove the disktwin package: remove it with dpkg -r disktwin" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "package: $failures failed" >&2
    exit 1
  fi
}

arch=$(dpkg --print-architecture)
deb_name=disktwin_${version}_$arch.deb
dos_zip=disktwin-$version-dos.zip
windows_zip=disktwin-$version-windows.zip

# The packages, made twice from the same tree.
for round in 1 2; do
  if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/made$round" >"$work/cpack$round.out" 2>&1; then
    cat "$work/cpack$round.out" >&2
    fail "cpack failed"
    finish
  fi
done
made=$work/made1
deb=$made/$deb_name
[ -f "$deb" ] || { fail "cpack made no $deb_name: $(ls "$made")"; finish; }
for zip in "$dos_zip" "$windows_zip"; do
  if [ -f "$made/$zip" ]; then
    cmp -s "$made/$zip" "$work/made2/$zip" || fail "two packagings of one tree made two $zip"
  fi
done

# The Debian package: its fields, and exactly these files, root's, of the modes Debian wants.
[ "$(dpkg-deb -f "$deb" Package)" = disktwin ] || fail "the package is not named disktwin"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package is not for $arch"
for field in Maintainer Section Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package doesn't depend on libc6"
expected_files=(usr/bin/disktwin usr/bin/mksample usr/share/doc/disktwin/README.md.gz
  usr/share/doc/disktwin/changelog.gz usr/share/doc/disktwin/copyright
  usr/share/man/man1/disktwin.1.gz usr/share/man/man1/mksample.1.gz)
[ "$with_dos" = 1 ] && expected_files+=(usr/share/disktwin/dos/DISKTWIN.COM)
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { sub("^\\./", "", $6); print $6 }' "$work/contents" | sort >"$work/files"
printf '%s\n' "${expected_files[@]}" | sort >"$work/expected-files"
diff "$work/expected-files" "$work/files" >"$work/files.diff" ||
  fail "the package's files are not the expected ones:"$'\n'"$(cat "$work/files.diff")"
awk '$2 != "root/root"' "$work/contents" | grep . && fail "files in the package not root's"
awk '($1 ~ /^d/ || $6 ~ /^\.\/usr\/bin\//) && $1 != "drwxr-xr-x" && $1 != "-rwxr-xr-x"' \
  "$work/contents" | grep . && fail "directories or programs in the package not of mode 0755"
awk '$1 !~ /^d/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--"' "$work/contents" | grep . &&
  fail "files in the package not of mode 0644"

# lintian: no error. Its warnings and notes are shown.
lintian_status=0
lintian --display-info "$deb" >"$work/lintian.out" 2>"$work/lintian.err" || lintian_status=$?
cat "$work/lintian.out"
if grep -q '^E:' "$work/lintian.out"; then
  fail "lintian reports errors"
elif [ "$lintian_status" -ne 0 ]; then
  fail "lintian ended with status $lintian_status: $(cat "$work/lintian.err")"
fi

# A text of a zip: CRLF line ends on every line and nothing else, made of the README's section
# (every program message it quotes is in the text) with the licence at the end.
check_text() {
  local text=$1 section=$2 name
  name=$(basename "$text")
  local lines crlf crs
  lines=$(wc -l <"$text")
  crlf=$(grep -c $'\r$' "$text" || true)
  crs=$(tr -cd '\r' <"$text" | wc -c)
  if [ "$lines" -eq 0 ] || [ "$crlf" -ne "$lines" ] || [ "$crs" -ne "$lines" ] ||
    [ "$(tail -c 1 "$text" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    fail "$name: not every line ends with CRLF ($lines lines, $crlf with CRLF, $crs CRs)"
  fi
  head -n 1 "$text" | tr -d '\r' | grep -q "^DISKTWIN $version " ||
    fail "$name doesn't begin with DISKTWIN $version: $(head -n 1 "$text")"
  tr -d '\r' <"$text" >"$work/plain"
  LC_ALL=C grep -n -e '`' -e '\*\*' -e '!\[' -e '](' "$work/plain" >&2 &&
    fail "$name has markdown markup left"
  while IFS= read -r line; do
    [ -z "$line" ] || grep -Fxq -- "$line" "$work/plain" || fail "$name lacks the licence's line: $line"
  done <"$source_dir/LICENSE"
  tr -s ' \n' ' ' <"$work/plain" >"$work/flat"
  awk -v heading="## $section" '$0 == heading { keep = 1; next } /^## / { keep = 0 } keep' \
    "$source_dir/README.md" | tr -s ' \n' ' ' | grep -o '"[^"]*"' | grep -v '[`*\\[]' \
    >"$work/quotes" || true
  [ -s "$work/quotes" ] || fail "no quotes found in the README's $section"
  while IFS= read -r quote; do
    grep -Fq -- "$quote" "$work/flat" || fail "$name lacks the README's $quote"
  done <"$work/quotes"
}

# The zips: exactly their files, at the top level, the programs the build's.
check_zip() {
  local zip=$1
  shift
  unzip -Z1 "$made/$zip" >"$work/entries" || { fail "unzip can't list $zip"; return; }
  printf '%s\n' "$@" | LC_ALL=C sort >"$work/expected-entries"
  LC_ALL=C sort "$work/entries" | diff "$work/expected-entries" - >"$work/entries.diff" ||
    fail "$zip doesn't hold exactly $*:"$'\n'"$(cat "$work/entries.diff")"
  unzip -tq "$made/$zip" >/dev/null || fail "unzip -t finds $zip damaged"
}
if [ "$with_dos" = 1 ]; then
  check_zip "$dos_zip" DISKTWIN.COM DISKTWIN.TXT
  unzip -p "$made/$dos_zip" DISKTWIN.COM | cmp -s - "$build/dos/DISKTWIN.COM" ||
    fail "$dos_zip's DISKTWIN.COM is not the build's"
  unzip -p "$made/$dos_zip" DISKTWIN.TXT >"$work/DISKTWIN.TXT"
  check_text "$work/DISKTWIN.TXT" "On DOS"
  tr -d '\r' <"$work/DISKTWIN.TXT" | LC_ALL=C awk 'length > 79 { print NR ": " $0 }' >"$work/long"
  [ ! -s "$work/long" ] || fail "DISKTWIN.TXT has lines over 79 characters:"$'\n'"$(cat "$work/long")"
  # Code page 437 text: printable ASCII, CR, LF and the code page's upper half only, and no
  # UTF-8 left in it.
  [ "$(LC_ALL=C tr -d '\r\n\040-\176\200-\377' <"$work/DISKTWIN.TXT" | wc -c)" -eq 0 ] ||
    fail "DISKTWIN.TXT has control characters other than CR and LF"
  LC_ALL=C grep -n -P '[\xC2-\xF4][\x80-\xBF]' "$work/DISKTWIN.TXT" >&2 &&
    fail "DISKTWIN.TXT has UTF-8 sequences, not code page 437"
else
  [ ! -e "$made/$dos_zip" ] || fail "$dos_zip made without the DOS build"
  grep -q "$dos_zip skipped" "$work/cpack1.out" || fail "the packaging doesn't say $dos_zip is skipped"
fi
if [ "$with_windows" = 1 ]; then
  check_zip "$windows_zip" disktwin.exe mksample.exe README.TXT
  for program in disktwin.exe mksample.exe; do
    unzip -p "$made/$windows_zip" "$program" | cmp -s - "$build/windows/$program" ||
      fail "$windows_zip's $program is not the build's"
  done
  unzip -p "$made/$windows_zip" README.TXT >"$work/README.TXT"
  check_text "$work/README.TXT" "On Windows"
else
  [ ! -e "$made/$windows_zip" ] || fail "$windows_zip made without the Windows build"
  grep -q "$windows_zip skipped" "$work/cpack1.out" ||
    fail "the packaging doesn't say $windows_zip is skipped"
fi

# Installing takes root.
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  elif [ -n "${CI:-}" ]; then
    fail "installing the Debian package takes root or sudo without a password, which CI must have"
    finish
  else
    finish
    echo "package: SKIPPED installing $deb_name: that takes root or sudo without a password" >&2
    echo "package: (the checks of the packages themselves passed)" >&2
    exit 77
  fi
fi

# One test at a time on this machine installs the package, whichever tree it comes from.
lock=/tmp/disktwin-package-test.lock
(umask 0 && : >>"$lock") 2>/dev/null || true
exec 9<"$lock"
flock 9

# A disktwin the user installed is not touched.
status=$(dpkg-query -W -f='${db:Status-Status}' disktwin 2>/dev/null || true)
if [ -n "$status" ] && [ "$status" != not-installed ]; then
  fail "a disktwin package is installed on this machine already (dpkg status: $status);" \
    "this test installs and removes its own: remove that one first (dpkg -r disktwin)"
  finish
fi
for file in "${expected_files[@]}"; do
  [ ! -e "/$file" ] || fail "/$file is there already, of no package: installing would overwrite it"
done
finish

installed=1
"${as_root[@]}" dpkg -i "$deb" >"$work/dpkg-i.out" 2>&1 ||
  { cat "$work/dpkg-i.out" >&2; fail "dpkg -i $deb_name failed"; finish; }
[ "$(dpkg-query -W -f='${db:Status-Status}' disktwin)" = installed ] ||
  fail "disktwin is not installed after dpkg -i"
dpkg -L disktwin | grep -v '^/\.$' | sort >"$work/listed"
for file in "${expected_files[@]}"; do
  grep -qx "/$file" "$work/listed" || fail "dpkg -L disktwin doesn't list /$file"
done

# The installed programs and pages, found where the system looks.
system_path=/usr/sbin:/usr/bin:/sbin:/bin
found=$(PATH=$system_path command -v disktwin) || fail "no disktwin on the system's PATH"
[ "$found" = /usr/bin/disktwin ] || fail "disktwin is $found, not /usr/bin/disktwin"
said=$(PATH=$system_path disktwin --version) || fail "disktwin --version failed"
[ "$said" = "disktwin $version (emulated PC host)" ] || fail "disktwin --version says '$said'"
for name in disktwin mksample; do
  found=$(env -u MANPATH PATH=$system_path man -w "$name" 2>&1) || fail "man -w $name: $found"
  [ "$found" = "/usr/share/man/man1/$name.1.gz" ] || fail "man -w $name gives '$found'"
  env -u MANPATH PATH=$system_path MANWIDTH=80 man --warnings "$name" >"$work/$name.txt" \
    2>"$work/man.err" || fail "man $name failed: $(cat "$work/man.err")"
  [ ! -s "$work/man.err" ] || fail "man --warnings $name: $(cat "$work/man.err")"
  tail -n 1 "$work/$name.txt" | grep -Eq "^disktwin $version( |\$)" ||
    fail "the installed $name page's footer is not disktwin $version"
  grep -qx COPYRIGHT "$work/$name.txt" || fail "the installed $name page has no COPYRIGHT"
done
if [ "$with_dos" = 1 ]; then
  cmp -s /usr/share/disktwin/dos/DISKTWIN.COM "$build/dos/DISKTWIN.COM" ||
    fail "/usr/share/disktwin/dos/DISKTWIN.COM is not the build's"
fi
copyright=/usr/share/doc/disktwin/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "$copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "$copyright doesn't give the Expat (MIT) licence"
grep -qx 'Copyright: 2026 The DISKTWIN developers' "$copyright" || fail "$copyright: no copyright line"
zcat /usr/share/doc/disktwin/changelog.gz >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's entry is not for $version"

# A batch backup of the sample by the installed programs.
cd "$work"
PATH=$system_path mksample sample 1.44M source.img
backup_status=0
PATH=$system_path disktwin --quiet --backup 1.44M source.img backup.img >"$work/backup.out" 2>&1 ||
  backup_status=$?
[ "$backup_status" -eq 0 ] || fail "the backup ended with status $backup_status: $(cat "$work/backup.out")"
[ ! -s "$work/backup.out" ] || fail "the --quiet backup printed: $(cat "$work/backup.out")"
fsck=$(fsck.fat -n backup.img 2>&1) || fail "fsck.fat -n: $fsck"
export MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1
listing=$(mdir -b -i backup.img ::) || fail "mdir can't read the backup: $listing"
expected=$(printf '::/%s\n' DIAG.SYS DISKTWIN.DFN README.TXT EMPTY.DAT LARGE.DAT)
[ "$listing" = "$expected" ] || fail "the backup holds:"$'\n'"$listing"$'\n'"not:"$'\n'"$expected"
for name in DIAG.SYS LARGE.DAT; do
  cmp -s <(mcopy -n -i source.img "::$name" -) <(mcopy -n -i backup.img "::$name" -) ||
    fail "$name differs from the source's"
done
cd /

# Removed: nothing of it left.
"${as_root[@]}" dpkg -r disktwin >"$work/dpkg-r.out" 2>&1 ||
  { cat "$work/dpkg-r.out" >&2; fail "dpkg -r disktwin failed"; finish; }
installed=0
if dpkg -L disktwin >/dev/null 2>&1; then
  fail "dpkg -L still lists disktwin after dpkg -r"
fi
status=$(dpkg-query -W -f='${db:Status-Status}' disktwin 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "disktwin's status after dpkg -r: $status"
for file in "${expected_files[@]}" usr/share/disktwin usr/share/doc/disktwin; do
  [ ! -e "/$file" ] || fail "/$file is left after dpkg -r"
done

finish
echo "package: all checks passed ($deb_name installed, used and removed)"
