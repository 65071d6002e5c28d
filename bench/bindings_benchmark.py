"""What classify costs beside the read of a frame: pandas.read_csv of a generated file, with
pandas' default types and with dtype=str, then qelvo.classify of the frame; the wall time of
each, and how much the classification added to the process's peak resident memory.

    PYTHONPATH=build-bindings/bindings/python /usr/bin/python3 bench/bindings_benchmark.py FILE [REPEATS]

Prints one line per repeat and way of reading, then the medians."""
import gc
import os
import statistics
import sys
import time

import pandas as pd

import qelvo


def peak_kb():
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM in /proc/self/status")


def reset_peak():
    # Writing 5 to clear_refs sets the peak resident memory back to the current one.
    with open("/proc/self/clear_refs", "w", encoding="ascii") as refs:
        refs.write("5")


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    size_mb = os.path.getsize(path) / 1e6
    ways = {
        "default types": dict(header=None, low_memory=False),
        "dtype=str": dict(header=None, dtype=str, keep_default_na=False),
    }
    figures = {way: [] for way in ways}
    for repeat in range(repeats):
        for way, options in ways.items():
            gc.collect()
            started = time.perf_counter()
            frame = pd.read_csv(path, **options)
            read = time.perf_counter() - started
            gc.collect()
            reset_peak()
            before = peak_kb()
            started = time.perf_counter()
            codes = qelvo.classify(frame)
            classify = time.perf_counter() - started
            added_mb = (peak_kb() - before) / 1e3
            figures[way].append((read, classify, added_mb))
            print(f"{way:14} run {repeat + 1}: read {read:.3f} s, classify {classify:.3f} s "
                  f"({classify / read:.3f} x), peak +{added_mb:.1f} MB ({added_mb / size_mb:.3f} x the file)")
            del frame, codes
    print(f"file {path}: {size_mb:.1f} MB")
    for way, runs in figures.items():
        read, classify, added = (statistics.median(column) for column in zip(*runs))
        print(f"median, {way}: read {read:.3f} s, classify {classify:.3f} s ({classify / read:.3f} x the read), "
              f"peak +{added:.1f} MB ({added / size_mb:.3f} x the file)")


if __name__ == "__main__":
    main()
