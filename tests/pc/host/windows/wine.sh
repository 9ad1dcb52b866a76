#!/usr/bin/env bash
# Wine for the tests of disktwin.exe, in a prefix of the build's own (BUILD/windows/wine).
#   wine.sh start BUILD    makes the prefix once, and starts a wine server that stays: a run
#                          whose output goes to a pipe otherwise waits some 3 s for one
#   wine.sh stop BUILD     ends that server and every Wine process of the prefix
#   wine.sh env BUILD      prints the environment the tests run Wine with
set -euo pipefail
command=$1 build=$2
export WINEPREFIX=$build/windows/wine WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES=mscoree,mshtml=
case $command in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      setarch "$(uname -m)" -R wineboot -i </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    wineserver -p </dev/null >/dev/null 2>&1 || true  # fails where one runs already
    # The services the first Wine program starts stay for the server's life, with the standard
    # handles they were given: a test that reads a run's output from a pipe would wait for them.
    setarch "$(uname -m)" -R wineboot </dev/null >/dev/null 2>&1
    ;;
  stop) wineserver -k </dev/null >/dev/null 2>&1 || true ;;
  env) echo "WINEPREFIX=$WINEPREFIX WINEDEBUG=$WINEDEBUG WINEARCH=$WINEARCH WINEDLLOVERRIDES=$WINEDLLOVERRIDES" ;;
  *) echo "usage: wine.sh start|stop|env BUILD" >&2; exit 64 ;;
esac
