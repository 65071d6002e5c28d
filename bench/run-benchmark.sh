#!/usr/bin/env bash
# Times qelvo-group against the floor of the same work, dd (reading the whole file through
# user space and writing it back), on a generated episode file with warm caches.
#
#   bench/run-benchmark.sh [RECORDS] [REPEATS]      (defaults: 1000000 records, 7 repeats)
#
# Prints the medians, records and MB per second, the peak resident memory and the ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records="${1:-1000000}"
repeats="${2:-7}"

[ -x "$root/build/cli/qelvo-group" ] && [ -x "$root/build/bench/qelvo-generate-episodes" ] || "$root/scripts/build.sh" >/dev/null
data="$root/build/bench-data"
mkdir -p "$data/out"
input="$data/episodes-$records.csv"
[ -f "$input" ] || "$root/build/bench/qelvo-generate-episodes" --records "$records" --seed 42 "$input"
bytes=$(stat -c %s "$input")
cat "$input" > /dev/null  # warm the page cache

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

: > "$data/group.txt"
: > "$data/dd.txt"
: > "$data/ddsync.txt"
# sync before each timed command (outside its time), so that neither has to share the disk
# with the write-back of what the other wrote just before.
for _ in $(seq "$repeats"); do
  sync
  measure "$root/build/cli/qelvo-group" -o "$data/out" "$input" >> "$data/group.txt"
  sync
  measure dd if="$input" of="$data/out/dd.csv" bs=8M >> "$data/dd.txt"
  # The same with the flush to disk that qelvo-group makes before its file takes its name.
  sync
  measure dd if="$input" of="$data/out/dd.csv" bs=8M conv=fsync >> "$data/ddsync.txt"
done

group_s=$(cut -d' ' -f1 "$data/group.txt" | median)
dd_s=$(cut -d' ' -f1 "$data/dd.txt" | median)
ddsync_s=$(cut -d' ' -f1 "$data/ddsync.txt" | median)
group_rss=$(cut -d' ' -f2 "$data/group.txt" | sort -n | tail -1)
dd_rss=$(cut -d' ' -f2 "$data/dd.txt" | sort -n | tail -1)
awk -v r="$records" -v b="$bytes" -v g="$group_s" -v d="$dd_s" -v gm="$group_rss" -v dm="$dd_rss" -v ds="$ddsync_s" -v n="$repeats" 'BEGIN {
  mb = b / 1e6
  printf "file: %d records, %.1f MB; %d alternating runs each, medians\n", r, mb, n
  printf "qelvo-group: %.3f s  %.2f M records/s  %.0f MB/s  peak RSS %.1f MB (%.2f x file)\n", g, r / g / 1e6, mb / g, gm / 1024, gm * 1024 / b
  printf "dd bs=8M:    %.3f s  %.0f MB/s  peak RSS %.1f MB\n", d, mb / d, dm / 1024
  printf "dd bs=8M conv=fsync: %.3f s\n", ds
  printf "ratio qelvo-group / dd: %.2f (to dd conv=fsync: %.2f)\n", g / d, g / ds
}'
