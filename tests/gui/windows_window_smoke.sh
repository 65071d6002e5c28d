#!/usr/bin/env bash
# The window on Windows' own Qt platform, under wine on a virtual X display:
# 1. the screenshot driver groups INPUT through the real main window (choose the file,
#    Submit); its title, status text and preview must be right, the grouped file complete,
#    and the picture is saved as SCREENSHOT;
# 2. the real qelvo-grouper.exe starts and shows its main window, which is then closed.
#
#   windows_window_smoke.sh DRIVER.exe GROUPER.exe INPUT.csv SCREENSHOT.png
#
# WINEPREFIX names the wine prefix (made when missing). It should be one that no program
# without a display has used: wine keeps the display its desktop started with.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: windows_window_smoke.sh DRIVER.exe GROUPER.exe INPUT.csv SCREENSHOT.png" >&2
  exit 2
fi
driver="$(realpath "$1")"
grouper="$(realpath "$2")"
input="$(realpath "$3")"
screenshot="$(realpath -m "$4")"
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix to use}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset QT_QPA_PLATFORM QT_QPA_FONTDIR
title="QELVO Grouper Version 1.1"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Everything below runs on one virtual display; $scratch is the working directory, where
# the window puts the grouped file when no output folder is chosen.
cat >"$scratch/on-display.sh" <<'EOF'
set -euo pipefail
driver="$1" grouper="$2" input="$3" screenshot="$4" title="$5"
if [ ! -f "$WINEPREFIX/.qelvo-prefix-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.qelvo-prefix-ready"
fi
status=0
timeout 300 wine "$driver" "$(winepath -w "$input")" "$(winepath -w "$screenshot")" >driver.crlf 2>driver.err || status=$?
tr -d '\r' <driver.crlf >driver.out  # a Windows program ends its lines with CR LF
cat driver.out
if [ "$status" -ne 0 ]; then
  echo "smoke: the screenshot driver ended with status $status" >&2
  cat driver.err >&2
  exit 1
fi
grep -qxF "title: $title" driver.out || { echo "smoke: the window's title is not \"$title\"" >&2; exit 1; }
grep -qxF "preview rows: 1000" driver.out || { echo "smoke: the preview does not hold 1000 rows" >&2; exit 1; }
grep -q '^status: .*_grouped.csv is created after grouping$' driver.out \
  || { echo "smoke: the status does not say that the grouped file was created" >&2; exit 1; }
grouped="$(basename "$input" .csv)_grouped.csv"
# Every line of the input but the empty ones, which the grouper skips.
[ -f "$grouped" ] && [ "$(wc -l <"$grouped")" -eq "$(grep -c . "$input")" ] \
  || { echo "smoke: $grouped does not hold a line for each non-empty line of the input" >&2; exit 1; }

wine "$grouper" >grouper.out 2>&1 &
grouper_pid=$!
window="$(timeout 120 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)" || true
if [ -z "$window" ]; then
  echo "smoke: qelvo-grouper.exe showed no window titled \"$title\" within 120 s" >&2
  cat grouper.out >&2
  kill "$grouper_pid" 2>/dev/null || true
  exit 1
fi
echo "smoke: qelvo-grouper.exe shows its main window"
# Closed as a user closes it, with Alt+F4 (which wine turns into the window's close
# command); no window manager runs here to ask it politely.
xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
for _ in $(seq 1 60); do
  kill -0 "$grouper_pid" 2>/dev/null || break
  sleep 1
done
if kill -0 "$grouper_pid" 2>/dev/null; then
  echo "smoke: qelvo-grouper.exe did not end within 60 s of its window being closed" >&2
  kill "$grouper_pid" 2>/dev/null || true
  exit 1
fi
wineserver -k 2>/dev/null || true
EOF
cd "$scratch"
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
  bash "$scratch/on-display.sh" "$driver" "$grouper" "$input" "$screenshot" "$title"
echo "smoke: screenshot in $screenshot"
