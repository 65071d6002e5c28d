#!/bin/sh
# Runs a Windows program under wine without a display:
#
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#
# PREFIX is the wine prefix to use; WINEPREFIX in the environment wins over it. A missing
# prefix is created first, once, even when several tests start at the same moment.
set -eu
prefix="${WINEPREFIX:-$1}"
shift
case "$prefix" in
  /*) ;;
  *) prefix="$PWD/$prefix" ;;  # wine takes only an absolute prefix
esac
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# Without Mono and Gecko wine never offers to install them, which would need a display.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY

ready="$prefix/.qelvo-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wineboot --init >/dev/null 2>&1
      wineserver -w
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
fi

# wine starts helper processes (wineserver, services.exe and others) that outlive the
# program and inherit its standard output and error. A caller that reads those until they
# close (CTest does) would wait for the helpers to end, seconds later or, with a persistent
# wineserver, never. So the program writes to files, which are passed on once it has ended.
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
