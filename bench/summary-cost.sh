#!/usr/bin/env bash
# What the run summary costs: qelvo-group of the main build (build/) against the same
# sources built without counting the summary (QELVO_WITHOUT_SUMMARY, in
# build-without-summary/), timed by compare-builds.sh in alternating runs.
#
#   bench/summary-cost.sh [RECORDS] [REPEATS]      (defaults: 1000000 records, 21 repeats)
set -euo pipefail
if [ $# -gt 2 ]; then
  echo "usage: summary-cost.sh [RECORDS] [REPEATS]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" >/dev/null
without="$root/build-without-summary"
cmake -S "$root" -B "$without" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQELVO_WITHOUT_SUMMARY=ON \
  -DQELVO_BUILD_TESTS=OFF -DQELVO_BUILD_BENCHMARKS=OFF -DRUN_GUI=OFF >/dev/null
cmake --build "$without" --target qelvo-group >/dev/null
exec "$root/bench/compare-builds.sh" "$without/cli/qelvo-group" "$root/build/cli/qelvo-group" "${1:-1000000}" "${2:-21}"
