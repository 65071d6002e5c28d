#!/usr/bin/env bash
# The Windows build (scripts/build-windows.sh): every core test run by CTest under wine,
# without a display.
#
# The window's Windows build (its Qt tests under wine, and the real window on Windows' own
# platform on a virtual display) is left out until it has run here from start to end:
# build-windows.sh without --without-window builds it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/scripts/build-windows.sh" --without-window
# shellcheck source=../windows-env.sh
source "$root/scripts/windows-env.sh"

# One wine server for the whole suite: otherwise each test that starts after an idle
# pause waits seconds for a new one. A server still running for this prefix is let end
# first, since a second one cannot start beside it.
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

# Under load, wine now and then fails to start a program at all (no output, 0.05 s; seen
# once, in a full CI run); a test that fails is run again, up to three times in all.
ctest --test-dir "$qelvo_windows_build" --output-on-failure --parallel 2 --repeat until-pass:3
