#!/usr/bin/env bash
# Cross-builds for Windows with mingw-w64 in build-windows/: the three programs (the window
# against the Qt that setup-windows-qt.sh builds once), the core tests and the window's
# tests. Building runs each GoogleTest program once under wine, to list its tests.
set -euo pipefail
# shellcheck source=windows-env.sh
source "$(dirname "$0")/windows-env.sh"

qt="$("$qelvo_root/scripts/setup-windows-qt.sh" | tail -n 1)"
cmake -S "$qelvo_root" -B "$qelvo_windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DRUN_GUI=ON -DQELVO_WINDOWS_QT="$qt" -DQELVO_BUILD_BENCHMARKS=OFF \
  --toolchain "$qelvo_root/cmake/toolchains/mingw-w64-x86_64.cmake"
qelvo_wine_prefix
cmake --build "$qelvo_windows_build" --parallel 2
