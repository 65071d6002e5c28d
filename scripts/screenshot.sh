#!/usr/bin/env bash
# Builds what is needed, opens the real main window on a virtual X display (Xvfb), groups
# examples/input.csv through it and saves what the screen shows as docs/screenshot.png, then
# opens the run's report ("Run report") and saves it, scrolled to its chart, as
# docs/report-window.png.
# The grouped file is written into a scratch folder, which is removed afterwards.
#
#   scripts/screenshot.sh --windows
#
# does the same with the Windows build, under wine on Windows' own Qt platform, and saves
# docs/screenshot-windows.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" = "--windows" ]; then
  "$root/scripts/build-windows.sh"
  prefix="$(mktemp -d)"
  trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
  WINEPREFIX="$prefix" bash "$root/tests/gui/windows_window_smoke.sh" \
    "$root/build-windows/tests/gui/qelvo-screenshot-driver.exe" "$root/build-windows/app/qelvo-grouper.exe" \
    "$root/examples/input.csv" "$root/docs/screenshot-windows.png"
  exit 0
fi
build="${QELVO_BUILD_DIR:-$root/build}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" -j2 --target qelvo-screenshot-driver qelvo-generate-episodes

input="$root/examples/input.csv"
if [ ! -f "$input" ]; then
  mkdir -p "$root/examples"
  "$build/bench/qelvo-generate-episodes" --records 1500 --seed 1 "$input"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$root/docs"
# A desktop-sized screen, so the window sits centred as on a user's monitor. The driver
# runs in the scratch folder: with no output folder chosen, the grouped file lands there.
(cd "$scratch" && env -u QT_QPA_PLATFORM xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24" \
  "$build/tests/gui/qelvo-screenshot-driver" "$input" "$root/docs/screenshot.png" \
  --report "$root/docs/report-window.png")
echo "screenshots: docs/screenshot.png docs/report-window.png"
