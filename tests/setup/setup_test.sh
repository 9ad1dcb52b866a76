#!/usr/bin/env bash
# The set-up of ./run, ./test and .ci/run (tools/setup.sh) on a pretend machine: dpkg-query,
# apt-get, sudo, id and npm are stand-ins on a PATH of their own, which record what they are
# asked, so nothing is installed and no real package is looked at.
#   setup_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/disktwin-setup-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
fail() {
  echo "FAIL: $case_name: $*" >&2
  failures=$((failures + 1))
}

# The pretend machine: its tools, and the few real ones the scripts use.
bin=$work/bin
mkdir -p "$bin"
for tool in bash env find sort dirname nproc tr cat mkdir; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
installed=$work/installed  # the packages the pretend machine has, one a line
calls=$work/calls          # what the stand-ins were asked, one call a line
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f='${Status}' PACKAGE
name=${*: -1}
while IFS= read -r package; do
  if [ "$package" = "$name" ]; then printf 'install ok installed'; exit 0; fi
done <"$FAKE_INSTALLED"
echo "dpkg-query: no packages found matching $name" >&2
exit 1
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >>"$FAKE_CALLS"
[ "${FAKE_APT:-}" = fails ] && exit 100
if [ "$1" = install ] && [ "${FAKE_APT:-}" != "installs nothing" ]; then
  for argument in "$@"; do
    case $argument in install | -*) ;; *) echo "$argument" >>"$FAKE_INSTALLED" ;; esac
  done
fi
exit 0
EOF
cat >"$bin/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE_CALLS"
exec "$@"
EOF
cat >"$bin/id" <<'EOF'
#!/bin/bash
[ "$1" = -u ] && echo "$FAKE_UID"
EOF
cat >"$bin/npm" <<'EOF'
#!/bin/bash
echo "npm $* in ${PWD#$FAKE_ROOT/}" >>"$FAKE_CALLS"
mkdir -p node_modules && : >node_modules/.package-lock.json
EOF
chmod +x "$bin"/*
no_sudo=$work/no-sudo  # the same machine without sudo
mkdir -p "$no_sudo"
for tool in "$bin"/*; do
  [ "$(basename "$tool")" = sudo ] || ln -s "$tool" "$no_sudo/$(basename "$tool")"
done

# Runs COMMAND... in DIR on the pretend machine as user UID, with the packages INSTALLED
# (blank-separated) there and sudo on PATH or not; sets status, out (both outputs) and called.
pretend() {
  local uid=$1 packages=$2 path=$3 dir=$4
  shift 4
  printf '%s\n' $packages >"$installed"
  : >"$calls"
  out=$(cd "$dir" && env -i PATH="$path" FAKE_UID="$uid" FAKE_INSTALLED="$installed" \
    FAKE_CALLS="$calls" FAKE_APT="${FAKE_APT:-}" FAKE_ROOT="$dir" "$@" 2>&1)
  status=$?
  called=$(cat "$calls")
}
expect_status() {
  checks=$((checks + 1))
  [ "$status" -eq "$1" ] || fail "status $status, not $1; said: $out"
}
expect_calls() {
  checks=$((checks + 1))
  [ "$called" = "$1" ] || fail "called:"$'\n'"$called"$'\n'"not:"$'\n'"$1"
}
expect_said() {
  checks=$((checks + 1))
  [[ "$out" == *"$1"* ]] || fail "said '$out', without '$1'"
}
installed_now() {
  checks=$((checks + 1))
  local package
  for package in "$@"; do
    grep -qx "$package" "$installed" || fail "$package not installed"
  done
}

# need_packages in a script named "try", and need_npm_packages.
need=(bash -c 'source "$0"; need_packages try "$@"' "$source_dir/tools/setup.sh")
npm_ci=(bash -c 'source "$0"; need_npm_packages try' "$source_dir/tools/setup.sh")
quiet="-y -qq"

case_name="all installed: nothing asked of apt-get"
pretend 1000 "cmake nasm" "$bin" "$work" "${need[@]}" cmake nasm
expect_status 0
expect_calls ""
[ -z "$out" ] || fail "said '$out'"

case_name="root: apt-get installs what is missing"
pretend 0 "cmake" "$bin" "$work" "${need[@]}" cmake nasm mtools
expect_status 0
expect_calls "apt-get update -qq
apt-get install $quiet nasm mtools"
expect_said "try: installing nasm mtools"
installed_now nasm mtools

case_name="a second run installs nothing"
pretend 0 "cmake nasm mtools" "$bin" "$work" "${need[@]}" cmake nasm mtools
expect_status 0
expect_calls ""

case_name="no root, sudo: apt-get through sudo"
pretend 1000 "" "$bin" "$work" "${need[@]}" nasm
expect_status 0
expect_calls "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get update -qq
sudo env DEBIAN_FRONTEND=noninteractive apt-get install $quiet nasm
apt-get install $quiet nasm"
installed_now nasm

case_name="no root, no sudo: the packages and the command named"
pretend 1000 "cmake" "$no_sudo" "$work" "${need[@]}" cmake nasm mtools
expect_status 1
expect_calls ""
expect_said "try: needs the Debian packages nasm mtools; install them as root with"
expect_said "apt-get update && apt-get install nasm mtools"

case_name="apt-get fails"
FAKE_APT=fails pretend 0 "" "$bin" "$work" "${need[@]}" nasm
expect_status 1
expect_said "try: apt-get could not install nasm"

case_name="apt-get installs nothing"
FAKE_APT="installs nothing" pretend 0 "" "$bin" "$work" "${need[@]}" nasm
expect_status 1
expect_said "try: nasm is still not installed"

# npm ci once per lock file under tests/, with Node.js and npm from Debian first.
repo=$work/repo
mkdir -p "$repo/tests"

case_name="no lock file: no npm"
pretend 0 "" "$bin" "$repo" "${npm_ci[@]}"
expect_status 0
expect_calls ""

mkdir -p "$repo/tests/emulator" "$repo/tests/other"
echo '{}' >"$repo/tests/emulator/package-lock.json"
echo '{}' >"$repo/tests/other/package-lock.json"
case_name="lock files: Node.js and npm installed, npm ci in each directory"
pretend 0 "" "$bin" "$repo" "${npm_ci[@]}"
expect_status 0
expect_calls "apt-get update -qq
apt-get install $quiet nodejs npm
npm ci --no-audit --no-fund in tests/emulator
npm ci --no-audit --no-fund in tests/other"

case_name="npm ci done and the lock file unchanged: no npm"
pretend 0 "nodejs npm" "$bin" "$repo" "${npm_ci[@]}"
expect_status 0
expect_calls ""

case_name="a lock file changed since: npm ci there again"
touch -d '+1 minute' "$repo/tests/other/package-lock.json"
pretend 0 "nodejs npm" "$bin" "$repo" "${npm_ci[@]}"
expect_status 0
expect_calls "npm ci --no-audit --no-fund in tests/other"

# A Node.js from elsewhere (NodeSource's, say) brings its own npm, and Debian's npm package
# would conflict with it: the commands are what counts, not the packages.
with_node=$work/with-node
mkdir -p "$with_node"
for tool in "$bin"/*; do ln -s "$tool" "$with_node/$(basename "$tool")"; done
printf '#!/bin/bash\necho v20\n' >"$with_node/node"
chmod +x "$with_node/node"
case_name="node and npm on PATH without Debian's packages: npm ci alone"
touch -d '+3 minutes' "$repo/tests/emulator/package-lock.json" "$repo/tests/other/package-lock.json"
pretend 0 "" "$with_node" "$repo" "${npm_ci[@]}"
expect_status 0
expect_calls "npm ci --no-audit --no-fund in tests/emulator
npm ci --no-audit --no-fund in tests/other"

# The scripts ask for their lists before anything else: on a machine that has none of them and
# no way to install, each names what it needs and stops.
copy=$work/copy
mkdir -p "$copy/tools" "$copy/.ci"
cp "$source_dir/run" "$source_dir/test" "$copy/"
cp "$source_dir/.ci/run" "$copy/.ci/run"
cp "$source_dir/tools/setup.sh" "$copy/tools/"
lists=$(bash -c 'source "$0"; echo "${build_packages[*]}|${test_packages[*]}|${ci_packages[*]}"' \
  "$source_dir/tools/setup.sh")
IFS='|' read -r build_list test_list ci_list <<<"$lists"
for script in "./run:$build_list" "./test:$build_list $test_list" \
  ".ci/run:$build_list $test_list $ci_list"; do
  name=${script%%:*}
  case_name="$name on a bare machine"
  pretend 1000 "" "$no_sudo" "$copy" bash "$name"
  expect_status 1
  expect_calls ""
  expect_said "needs the Debian packages $(echo ${script#*:}); install them"
done

if [ "$failures" -gt 0 ]; then
  echo "setup: $failures of $checks checks failed" >&2
  exit 1
fi
echo "setup: all $checks checks passed"
