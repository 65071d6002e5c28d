#!/usr/bin/env bash
# Times two builds of qelvo-group against each other on one generated episode file, in
# alternating runs (old, new, old, new, ...), with `sync` before each, so that both meet the
# same machine: the way to measure what a change costs.
#
#   bench/compare-builds.sh OLD-qelvo-group NEW-qelvo-group [RECORDS] [REPEATS]
#                                               (defaults: 1000000 records, 9 repeats)
#
# ODD_SHARE=P generates the file with qelvo-generate-episodes --odd-share P (percent of odd
# codes) instead of the generator's default share. GROUP_OPTIONS="--report --problems" gives
# both builds those options (--report and --problems only). CPU=N runs both builds, every
# thread of them, on processor N only (taskset): on a virtual machine whose processors run
# at different speeds, and change speed now and then, a run that lands on the slower one
# moves its pair by more than most changes do.
#
# Prints each build's median wall time (and its lower quartile: the runs that met the
# machine's fast state), median processor time and peak resident memory, new / old of them,
# and the median of new / old over the pairs of runs (each new run against the old run just
# before it), of wall time and of processor time.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: compare-builds.sh OLD-qelvo-group NEW-qelvo-group [RECORDS] [REPEATS]" >&2
  exit 2
fi
old="$(realpath "$1")" new="$(realpath "$2")"
records="${3:-1000000}" repeats="${4:-9}"
case "$records$repeats" in *[!0-9]*) echo "compare-builds: RECORDS and REPEATS are whole numbers" >&2; exit 2 ;; esac
[ "$repeats" -ge 1 ] && [ "$repeats" -le 1000 ] || { echo "compare-builds: REPEATS from 1 to 1000" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
generator="$root/build/bench/qelvo-generate-episodes"
[ -x "$generator" ] || "$root/scripts/build.sh" >/dev/null
data="$root/build/bench-data"
mkdir -p "$data/out"
odd="${ODD_SHARE:-}"
case "$odd" in *[!0-9]*) echo "compare-builds: ODD_SHARE is a whole number of percent" >&2; exit 2 ;; esac
cpu="${CPU:-}"
case "$cpu" in *[!0-9]*) echo "compare-builds: CPU is a processor's number (0, 1, ...)" >&2; exit 2 ;; esac
pin=()
if [ -n "$cpu" ]; then
  command -v taskset >/dev/null || { echo "compare-builds: CPU needs taskset (util-linux)" >&2; exit 2; }
  taskset -c "$cpu" true 2>/dev/null || { echo "compare-builds: this machine has no processor $cpu" >&2; exit 2; }
  pin=(taskset -c "$cpu")
fi
read -r -a options <<<"${GROUP_OPTIONS:-}"
for option in ${options[@]+"${options[@]}"}; do
  case "$option" in --report | --problems) ;; *) echo "compare-builds: GROUP_OPTIONS takes --report and --problems" >&2; exit 2 ;; esac
done
input="$data/episodes-$records${odd:+-odd$odd}.csv"
[ -f "$input" ] || "$generator" --records "$records" --seed 42 ${odd:+--odd-share "$odd"} "$input"
cat "$input" >/dev/null  # warm the page cache

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

: >"$data/old.txt"
: >"$data/new.txt"
for _ in $(seq "$repeats"); do
  sync
  measure ${pin[@]+"${pin[@]}"} "$old" ${options[@]+"${options[@]}"} -o "$data/out" "$input" >>"$data/old.txt"
  sync
  measure ${pin[@]+"${pin[@]}"} "$new" ${options[@]+"${options[@]}"} -o "$data/out" "$input" >>"$data/new.txt"
done
old_s=$(cut -d' ' -f1 "$data/old.txt" | median)
new_s=$(cut -d' ' -f1 "$data/new.txt" | median)
old_q=$(cut -d' ' -f1 "$data/old.txt" | lower_quartile)
new_q=$(cut -d' ' -f1 "$data/new.txt" | lower_quartile)
# Each new run against the old run just before it: a slow spell of the machine meets both.
pair_ratio=$(paste -d' ' "$data/old.txt" "$data/new.txt" | awk '{ print $4 / $1 }' | median)
old_cpu=$(cut -d' ' -f3 "$data/old.txt" | median)
new_cpu=$(cut -d' ' -f3 "$data/new.txt" | median)
cpu_pair_ratio=$(paste -d' ' "$data/old.txt" "$data/new.txt" | awk '{ print $6 / $3 }' | median)
old_rss=$(cut -d' ' -f2 "$data/old.txt" | sort -n | tail -1)
new_rss=$(cut -d' ' -f2 "$data/new.txt" | sort -n | tail -1)
awk -v r="$records" -v odd="${odd:+, $odd % odd codes}${options[*]+, ${options[*]}}${cpu:+, on processor $cpu}" -v n="$repeats" \
    -v o="$old_s" -v w="$new_s" -v oq="$old_q" -v wq="$new_q" -v p="$pair_ratio" \
    -v om="$old_rss" -v nm="$new_rss" -v oc="$old_cpu" -v nc="$new_cpu" -v pc="$cpu_pair_ratio" 'BEGIN {
  printf "%d records%s; %d alternating runs each: median wall (lower quartile), median processor\n", r, odd, n
  printf "old: %.3f s (%.3f s), processor %.3f s  peak RSS %.1f MB\n", o, oq, oc, om / 1024
  printf "new: %.3f s (%.3f s), processor %.3f s  peak RSS %.1f MB\n", w, wq, nc, nm / 1024
  printf "new / old: %.3f (%+.1f %%), lower quartiles %.3f (%+.1f %%), processor %.3f (%+.1f %%), memory %+.1f MB\n",
    w / o, (w / o - 1) * 100, wq / oq, (wq / oq - 1) * 100, nc / oc, (nc / oc - 1) * 100, (nm - om) / 1024
  printf "median of the pairs\047 new / old: wall %.3f (%+.1f %%), processor %.3f (%+.1f %%)\n", p, (p - 1) * 100,
    pc, (pc - 1) * 100
}'
