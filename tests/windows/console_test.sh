#!/usr/bin/env bash
# Runs a test program that opens a console window of its own (console_test.cpp) under wine
# on a virtual X display: without a display wine gives a program no console to open.
#
#   console_test.sh TEST.exe
#
# WINEPREFIX names the wine prefix (made when missing); like the window's smoke run, it
# should be one that no program without a display has used.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: console_test.sh TEST.exe" >&2; exit 2; }
program="$(realpath "$1")"
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix to use}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/on-display.sh" <<'INNER'
set -euo pipefail
program="$1" scratch="$2"
if [ ! -f "$WINEPREFIX/.qelvo-prefix-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.qelvo-prefix-ready"
fi
# wine's helper processes inherit the output: it goes to a file, shown once the test ends.
status=0
timeout 300 wine "$program" </dev/null >"$scratch/out" 2>&1 || status=$?
wineserver -k 2>/dev/null || true
tr -d '\r' <"$scratch/out"
exit "$status"
INNER
xvfb-run --auto-servernum bash "$scratch/on-display.sh" "$program" "$scratch"
