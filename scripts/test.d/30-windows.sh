#!/usr/bin/env bash
# The Windows build (scripts/build-windows.sh, which builds Qt for Windows once, about 20
# minutes, then reuses it): every test run by CTest under wine, the core's and the window's
# on Qt's offscreen platform without a display, and one smoke run of the real window on
# Windows' own platform on a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/scripts/build-windows.sh"
# shellcheck source=../windows-env.sh
source "$root/scripts/windows-env.sh"

# One wine server for the whole suite: otherwise each test that starts after an idle
# pause waits seconds for a new one. A server still running for this prefix is let end
# first, since a second one cannot start beside it.
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

# Under load, wine now and then fails to start a program at all (no output, 0.05 s; seen
# once, in a full CI run); a test that fails is run again, up to four times in all. A test
# that has not ended after 60 seconds (the window's tests set 120) is stopped: a hang must
# not hold the suite (one was a real one, in stopping a thread, now mended; see AtomicFile).
ctest --test-dir "$qelvo_windows_build" --output-on-failure --parallel 2 --timeout 60 --repeat until-pass:4
