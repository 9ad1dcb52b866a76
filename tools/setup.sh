# What DISKTWIN's scripts need from Debian (or Ubuntu) and npm, and how they bring it in.
# Sourced by ./run, ./test and .ci/run:
#   need_packages WHO PACKAGE...   installs the Debian packages that are missing
#   need_npm_packages WHO          npm ci for each package-lock.json under tests/
# WHO names the script in its messages.

# The Debian packages of the build (./run), of the tests as well (./test), and of what only CI
# checks besides. The packages' test makes the Debian package (dpkg-shlibdeps, of build-essential's
# dpkg-dev, with file), checks it with lintian and the zips with unzip.
build_packages=(build-essential cmake libncurses-dev nasm)
test_packages=(libgtest-dev nlohmann-json3-dev mtools dosfstools qemu-system-x86 python3
               python3-pyte console-data man-db groff-base tmux
               g++-mingw-w64-x86-64-win32 wine wine64 emscripten node-acorn chromium fuse3
               libfuse3-dev pkg-config libdsk-utils file lintian unzip)
ci_packages=(clang-format clang libclang-rt-14-dev)
# What a package-lock.json needs to be installed from, when node or npm is missing. Asked for
# by command, not by package: a Node.js from elsewhere (NodeSource's nodejs, say) brings its own
# npm and conflicts with Debian's npm package.
npm_debian_packages=(nodejs npm)

# Builds and test runs use every core unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# True when the Debian package is installed (the one place that asks).
package_installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

# The npm lock files of the tests, one a line.
npm_lock_files() {
  find tests -name package-lock.json -not -path '*/node_modules/*' 2>/dev/null | sort
}

# Installs those of the packages that are missing: with apt-get as root, through sudo otherwise.
# Where neither can be done, names the packages and the command and exits with status 1.
need_packages() {
  local who=$1 package
  shift
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$who: not a Debian system; these (Debian's names) must be installed: $*" >&2
    return 0
  fi
  local missing=()
  for package in "$@"; do
    package_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$who: needs the Debian packages ${missing[*]}; install them as root with" >&2
      echo "  apt-get update && apt-get install ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "$who: installing ${missing[*]}" >&2
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
    echo "$who: apt-get could not install ${missing[*]}" >&2
    exit 1
  fi
  for package in "${missing[@]}"; do
    if ! package_installed "$package"; then
      echo "$who: $package is still not installed" >&2
      exit 1
    fi
  done
}

# npm ci in the directory of each lock file, unless npm's record of what it installed there
# (node_modules/.package-lock.json) is newer than the lock file. Brings Node.js and npm first.
need_npm_packages() {
  local who=$1 lock directory
  local locks
  locks=$(npm_lock_files)
  [ -n "$locks" ] || return 0
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    need_packages "$who" "${npm_debian_packages[@]}"
  fi
  while IFS= read -r lock; do
    directory=$(dirname "$lock")
    [ "$directory/node_modules/.package-lock.json" -nt "$lock" ] && continue
    echo "$who: npm ci in $directory" >&2
    if ! (cd "$directory" && npm ci --no-audit --no-fund); then
      echo "$who: npm ci failed in $directory" >&2
      exit 1
    fi
  done <<<"$locks"
}
