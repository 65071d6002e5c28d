#!/usr/bin/env bash
# Cross-builds for Windows with mingw-w64 in build-windows/: the three programs (the window
# against the Qt that setup-windows-qt.sh builds once), the core tests and the window's
# tests. Building runs each GoogleTest program once under wine, to list its tests.
#
#   scripts/build-windows.sh [--without-window]
#
# --without-window leaves the window and Qt out: the core, the two command-line programs
# and the core tests only.
set -euo pipefail
window=ON
case "${1:-}" in
  "") ;;
  --without-window) window=OFF ;;
  *) echo "usage: build-windows.sh [--without-window]" >&2; exit 2 ;;
esac
# shellcheck source=windows-env.sh
source "$(dirname "$0")/windows-env.sh"

qt=""
if [ "$window" = ON ]; then
  qt="$("$qelvo_root/scripts/setup-windows-qt.sh" | tail -n 1)"
fi
cmake -S "$qelvo_root" -B "$qelvo_windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DRUN_GUI="$window" -DQELVO_WINDOWS_QT="$qt" -DQELVO_BUILD_BENCHMARKS=OFF \
  --toolchain "$qelvo_root/cmake/toolchains/mingw-w64-x86_64.cmake"
qelvo_wine_prefix
cmake --build "$qelvo_windows_build" --parallel 2
