#!/usr/bin/env bash
# Fuzzes reading, grouping and writing in memory for a bounded time (FUZZ_SECONDS, default 60),
# starting from the seed corpus in tests/fuzz/corpus. Fails when the fuzzer finds a crash,
# a hang, a sanitizer report or a broken round trip; the input that did it is kept in
# fuzz-corpus-work/findings/ (add it to tests/fuzz/corpus once fixed).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
build="$root/build-fuzz"
work="$root/fuzz-corpus-work"

CXX="${FUZZ_CXX:-clang++-14}" cmake -S "$root/tests/fuzz" -B "$build" -G Ninja
cmake --build "$build" --parallel 2

mkdir -p "$work/corpus" "$work/findings"
status=0
"$build/qelvo-fuzz-grouping" \
  -dict="$root/tests/fuzz/episode.dict" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" \
  "$work/corpus" "$root/tests/fuzz/corpus" >"$work/fuzz.log" 2>&1 || status=$?

# The last progress line and the final statistics, or the whole report of a finding.
if [ "$status" -eq 0 ]; then
  grep -E '^#[0-9]+' "$work/fuzz.log" | tail -n 1
  grep -E '^(Done|stat::)' "$work/fuzz.log"
  echo "fuzz: no defect found in ${seconds} s"
else
  grep -v -E '^#[0-9]+.*(NEW|REDUCE|pulse)' "$work/fuzz.log" | tail -n 60
  echo "fuzz: defect found (exit status $status); input kept in $work/findings/" >&2
fi
exit "$status"
