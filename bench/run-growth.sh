#!/usr/bin/env bash
# How qelvo-group's time and peak memory grow from a small file to a large one: runs on the
# two files alternate, so that both sizes meet the same states of the machine.
#
#   bench/run-growth.sh [PAIRS] [SMALL] [LARGE]   (defaults: 7 pairs, 1000000 and 5000000 records)
#
# Prints the medians of both sizes, the ratio of the medians, and the median, lowest and
# highest ratio of the pairs (each large run against the small run just before it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pairs="${1:-7}"
small="${2:-1000000}"
large="${3:-5000000}"
settle="${SETTLE_SECONDS:-0}"

[ -x "$root/build/cli/qelvo-group" ] && [ -x "$root/build/bench/qelvo-generate-episodes" ] || "$root/scripts/build.sh" >/dev/null
data="$root/build/bench-data"
mkdir -p "$data/out"
for records in "$small" "$large"; do
  input="$data/episodes-$records.csv"
  [ -f "$input" ] || "$root/build/bench/qelvo-generate-episodes" --records "$records" --seed 42 "$input"
  cat "$input" > /dev/null  # warm the page cache
done

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

: > "$data/growth-small.txt"
: > "$data/growth-large.txt"
for _ in $(seq "$pairs"); do
  sync; sleep "$settle"
  measure "$root/build/cli/qelvo-group" -o "$data/out" "$data/episodes-$small.csv" >> "$data/growth-small.txt"
  sync; sleep "$settle"
  measure "$root/build/cli/qelvo-group" -o "$data/out" "$data/episodes-$large.csv" >> "$data/growth-large.txt"
done

small_s=$(cut -d' ' -f1 "$data/growth-small.txt" | median)
large_s=$(cut -d' ' -f1 "$data/growth-large.txt" | median)
small_rss=$(cut -d' ' -f2 "$data/growth-small.txt" | sort -n | tail -1)
large_rss=$(cut -d' ' -f2 "$data/growth-large.txt" | sort -n | tail -1)
pair_ratios=$(paste -d' ' <(cut -d' ' -f1 "$data/growth-small.txt") <(cut -d' ' -f1 "$data/growth-large.txt") |
  awk '{ printf "%.6f\n", $2 / $1 }')
awk -v s="$small" -v l="$large" -v n="$pairs" -v ss="$small_s" -v ls="$large_s" -v sm="$small_rss" -v lm="$large_rss" \
  -v pmed="$(echo "$pair_ratios" | median)" -v pmin="$(echo "$pair_ratios" | sort -g | head -1)" \
  -v pmax="$(echo "$pair_ratios" | sort -g | tail -1)" 'BEGIN {
  printf "%d alternating pairs; records %d and %d (%.1f x)\n", n, s, l, l / s
  printf "qelvo-group %d: %.3f s  peak RSS %.1f MB\n", s, ss, sm / 1024
  printf "qelvo-group %d: %.3f s  peak RSS %.1f MB\n", l, ls, lm / 1024
  printf "growth: time %.2f x (pairs: median %.2f, %.2f to %.2f), peak RSS %.2f x\n", ls / ss, pmed, pmin, pmax, lm / sm
}'
