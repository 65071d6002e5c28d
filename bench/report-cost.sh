#!/usr/bin/env bash
# What --report costs over a plain run of the same qelvo-group on one generated episode
# file: the reports themselves and the SHA-256 digests of the input and the grouped file,
# taken on threads of their own. Plain and --report runs alternate, with `sync` before
# each, so that both meet the same machine.
#
#   bench/report-cost.sh [QELVO-GROUP] [RECORDS] [REPEATS]
#                        (defaults: build/cli/qelvo-group, 1000000 records, 15 repeats)
#
# Prints each kind's median wall time (and lower quartile), processor time (user + system,
# both threads) and peak resident memory, and the median over the pairs of --report / plain
# (each --report run against the plain run just before it), with the machine's load.
set -euo pipefail
if [ $# -gt 3 ]; then
  echo "usage: report-cost.sh [QELVO-GROUP] [RECORDS] [REPEATS]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/cli/qelvo-group}")"
records="${2:-1000000}" repeats="${3:-15}"
case "$records$repeats" in *[!0-9]*) echo "report-cost: RECORDS and REPEATS are whole numbers" >&2; exit 2 ;; esac
[ "$repeats" -ge 1 ] && [ "$repeats" -le 1000 ] || { echo "report-cost: REPEATS from 1 to 1000" >&2; exit 2; }
[ -x "$program" ] || { echo "report-cost: $program is no program" >&2; exit 2; }
generator="$root/build/bench/qelvo-generate-episodes"
[ -x "$generator" ] || "$root/scripts/build.sh" >/dev/null
data="$root/build/bench-data"
mkdir -p "$data/out"
input="$data/episodes-$records.csv"
[ -f "$input" ] || "$generator" --records "$records" --seed 42 "$input"
cat "$input" >/dev/null  # warm the page cache

# One run: "<wall s> <user + system s> <peak RSS KB>".
run() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%U %S %M" -o "$data/time.txt" "$program" "$@" -o "$data/out" "$input" >/dev/null 2>&1 ||
    { echo "report-cost: $program $* failed" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v w="$(( (end - start) / 1000 ))" '{ printf "%.6f %.2f %d\n", w / 1e6, $1 + $2, $3 }' "$data/time.txt"
}

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

: >"$data/plain.txt"
: >"$data/report.txt"
load_before=$(cut -d' ' -f1 /proc/loadavg)
for _ in $(seq "$repeats"); do
  sync
  run >>"$data/plain.txt"
  sync
  run --report >>"$data/report.txt"
done
load_after=$(cut -d' ' -f1 /proc/loadavg)
for kind in plain report; do
  wall=$(cut -d' ' -f1 "$data/$kind.txt" | median)
  quartile=$(cut -d' ' -f1 "$data/$kind.txt" | lower_quartile)
  cpu=$(cut -d' ' -f2 "$data/$kind.txt" | median)
  rss=$(cut -d' ' -f3 "$data/$kind.txt" | sort -n | tail -1)
  printf "%-7s wall %.3f s (lower quartile %.3f s), processor %.2f s, peak RSS %.1f MB\n" \
    "$kind:" "$wall" "$quartile" "$cpu" "$(echo "$rss" | awk '{ print $1 / 1024 }')"
done
pairs=$(paste -d' ' "$data/plain.txt" "$data/report.txt" | awk '{ print $4 / $1 }' | median)
cpu_pairs=$(paste -d' ' "$data/plain.txt" "$data/report.txt" | awk '$2 > 0 { print $5 / $2 }' | median)
printf "%d records, %d alternating runs each; median of the pairs' --report / plain: %s\n" \
  "$records" "$repeats" "$(awk -v p="$pairs" -v c="$cpu_pairs" \
    'BEGIN { printf "wall %.3f (%+.1f %%), processor %.3f", p, (p - 1) * 100, c }')"
echo "load average (1 min) before $load_before, after $load_after, on $(nproc) processors"
