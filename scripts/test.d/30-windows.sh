#!/usr/bin/env bash
# The Windows build: the core, qelvo-grouper-batch, qelvo-group and the core tests
# cross-built with mingw-w64 in build-windows/ and run by CTest under wine, without a display.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-windows"

# A wine prefix of the build's own, which no dialog or display is ever asked for.
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUN_GUI=OFF -DQELVO_BUILD_BENCHMARKS=OFF \
  --toolchain "$root/cmake/toolchains/mingw-w64-x86_64.cmake"

if [ ! -f "$WINEPREFIX/.qelvo-prefix-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.qelvo-prefix-ready"  # the mark that wine-run.sh looks for
fi
# One wine server for the whole suite: otherwise each test that starts after an idle
# pause waits seconds for a new one. A server still running for this prefix is let end
# first, since a second one cannot start beside it.
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

# Building runs each test executable once under wine to list its tests.
cmake --build "$build" --parallel 2
# Under load, wine now and then fails to start a program at all (no output, 0.05 s; seen
# once, in a full CI run); a test that fails is run again, up to three times in all.
ctest --test-dir "$build" --output-on-failure --parallel 2 --repeat until-pass:3
