#!/usr/bin/env bash
# Images that can't be used: disktwin.exe says what the Linux build says for the same image,
# word for word, and ends with the same status. A device that holds no diskette is /dev/null
# on Linux and NUL on Windows; /proc/self/mem opens but can't be read from its start.
#   messages_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
eval "export $(bash "$here/wine.sh" env "$build")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$build/mksample" sample 1.44M a.img
mkdir folder δοκιμή
: >empty.img
head -c 100 /dev/zero >short.img
head -c 1000000 /dev/zero >odd.img
# The host options of a case; a second set after "|" for disktwin.exe where it differs.
cases=(
  "-a none.img"
  "-a nofolder/none.img"
  "-a δοκιμή/κανένα.img"
  "-a folder"
  "-a ro:folder"
  "-a empty.img"
  "-a short.img"
  "-a odd.img"
  "-a /proc/self/mem"
  "-a /dev/null|-a NUL"
  "-a a.img -b short.img"
  "--backup 1.44M none.img out.img"
  "--backup 1.44M folder out.img"
  "--backup 1.44M short.img out.img"
  "--backup 1.44M a.img folder"
  "--backup 1.44M a.img odd.img"
  "--backup 1.44M a.img ./a.img"
)
checked=0
for case in "${cases[@]}"; do
  IFS='|' read -r linux windows <<<"$case"
  read -r -a linux_args <<<"$linux"
  read -r -a windows_args <<<"${windows:-$linux}"
  keys=(--keys QE)  # a run that starts at all ends at once; batch mode types its own
  [ "${linux_args[0]}" != --backup ] || keys=()
  linux_status=0 windows_status=0
  "$build/disktwin" "${linux_args[@]}" "${keys[@]}" >/dev/null 2>linux.err || linux_status=$?
  "$here/wine_run.sh" "$build/windows/disktwin.exe" "${windows_args[@]}" "${keys[@]}" \
    >/dev/null 2>wine.err || windows_status=$?
  # The message names the image as it was given.
  linux_message=$(cat linux.err)
  windows_message=$(tr -d '\r' <wine.err)
  [ -n "$linux" ] && [ "$linux_status" -ne 0 ] || fail "$linux: no failure ($linux_status)"
  [ "$windows_status" -eq "$linux_status" ] ||
    fail "$linux: disktwin.exe ended with $windows_status, not $linux_status: $windows_message"
  [ "${windows_message//NUL//dev/null}" = "$linux_message" ] ||
    fail "$linux: disktwin.exe says \"$windows_message\", not \"$linux_message\""
  echo "$linux: $linux_message"
  checked=$((checked + 1))
done
[ "$checked" -eq ${#cases[@]} ]
