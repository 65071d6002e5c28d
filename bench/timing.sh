# Sourced by the benchmark scripts: one timed run, and the median of a column of figures.
# shellcheck shell=bash

# Runs a command once, its output discarded; prints "<wall seconds> <peak RSS KB>". The
# caller sets $data, the folder for the memory figure. A command that fails stops the script.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$data/rss.txt" "$@" >/dev/null 2>&1 || { echo "bench: $1 failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))e-6 $(cat "$data/rss.txt")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The figure a quarter of the way up a column (the lower quartile): on a machine whose runs
# fall now and then into a slow state, the runs that met the fast state.
lower_quartile() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 3) / 4)] }'; }
