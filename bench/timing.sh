# Sourced by the benchmark scripts: one timed run, and the median of a column of figures.
# shellcheck shell=bash

# Runs a command once, its output discarded; prints "<wall seconds> <peak RSS KB> <processor
# seconds, user and system>", the last two from the kernel's account of the finished child
# (to the microsecond, where /usr/bin/time rounds to hundredths). The caller sets $data, the
# benchmark's folder. A command that fails stops the script.
measure() {
  python3 -c '
import os, subprocess, sys, time
start = time.monotonic_ns()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
end = time.monotonic_ns()
if status != 0:
    sys.exit(1)
print(f"{(end - start) / 1e9:.6f} {usage.ru_maxrss} {usage.ru_utime + usage.ru_stime:.6f}")
' "$@" || { echo "bench: $1 failed" >&2; exit 1; }
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The figure a quarter of the way up a column (the lower quartile): on a machine whose runs
# fall now and then into a slow state, the runs that met the fast state.
lower_quartile() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 3) / 4)] }'; }
