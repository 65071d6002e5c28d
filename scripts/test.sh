#!/usr/bin/env bash
# Sets everything up, builds, and runs every test suite (each script in scripts/test.d, in order).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
for suite in "$root"/scripts/test.d/*.sh; do
  echo "=== $(basename "$suite")"
  bash "$suite"
done
echo "=== every test suite passed"
