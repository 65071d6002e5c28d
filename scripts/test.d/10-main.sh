#!/usr/bin/env bash
# The main build: every unit, window and end-to-end test under CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/scripts/build.sh"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ctest --test-dir "$root/build" --output-on-failure --parallel 2
