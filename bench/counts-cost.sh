#!/usr/bin/env bash
# What counting the invalid texts over every record (and keying ids by their values) costs
# a plain run: compare-builds.sh with an OLD build (that of d824604, before the change)
# against the main build, on a generated file with the generator's default share of odd
# codes and on one with 30 %; then, where valgrind is installed, the instructions each build
# executes on both files (callgrind; a figure that the machine's load does not move, though
# valgrind's processor has no AVX-512, so the reader takes its AVX2 paths there).
#
#   bench/counts-cost.sh OLD-qelvo-group [RECORDS] [REPEATS]    (defaults: 1000000, 21)
#
# Build the old one in a worktree: git worktree add ../old d824604 && cmake -S ../old -B
# ../old/build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build ../old/build --target qelvo-group
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: counts-cost.sh OLD-qelvo-group [RECORDS] [REPEATS]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
old="$(realpath "$1")"
records="${2:-1000000}" repeats="${3:-21}"
"$root/scripts/build.sh" >/dev/null
new="$root/build/cli/qelvo-group"
for share in "" 30; do
  ODD_SHARE="$share" "$root/bench/compare-builds.sh" "$old" "$new" "$records" "$repeats"
done
command -v valgrind >/dev/null || { echo "counts-cost: valgrind is not installed: no instruction counts"; exit 0; }
data="$root/build/bench-data"
for input in "$data/episodes-$records.csv" "$data/episodes-$records-odd30.csv"; do
  counts=()
  for build in "$old" "$new"; do
    out="$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build" -o "$data/out" "$input" 2>&1)" ||
      { echo "counts-cost: $build failed under valgrind" >&2; exit 1; }
    counts+=("$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out")")
  done
  awk -v f="$(basename "$input")" -v o="${counts[0]}" -v n="${counts[1]}" \
    'BEGIN { printf "%s: instructions old %.1f M, new %.1f M, new / old %.3f (%+.1f %%)\n",
             f, o / 1e6, n / 1e6, n / o, (n / o - 1) * 100 }'
done
