#!/usr/bin/env bash
# What the problem workbook costs against the CSV list: qelvo-group --problems and
# --problems-xlsx in alternating (paired) runs on one generated file with the generator's
# own share of odd values.
#
#   bench/workbook-cost.sh [RECORDS] [REPEATS]      (defaults: 1000000 records, 5 repeats)
#
# Prints, per way of running, the median wall time, processor time and peak RSS, and the
# sizes of the two files. Needs python3 (timing.sh).
set -euo pipefail
if [ $# -gt 2 ]; then
  echo "usage: workbook-cost.sh [RECORDS] [REPEATS]" >&2
  exit 2
fi
records="${1:-1000000}"
repeats="${2:-5}"
root="$(cd "$(dirname "$0")/.." && pwd)"
group="$root/build/cli/qelvo-group"
generate="$root/build/bench/qelvo-generate-episodes"
for program in "$group" "$generate"; do
  [ -x "$program" ] || { echo "bench: build $program first" >&2; exit 1; }
done
# shellcheck source=timing.sh
source "$root/bench/timing.sh"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

"$generate" --records "$records" --seed 1 "$data/default.csv"
mkdir -p "$data/out"
declare -A wall=() rss=() cpu=()
for ((i = 0; i < repeats; i++)); do
  for way in csv xlsx; do
    case "$way" in
      csv) options=(--problems) ;;
      xlsx) options=(--problems-xlsx) ;;
    esac
    read -r seconds kb processor < <(measure "$group" "${options[@]}" -o "$data/out" "$data/default.csv")
    wall[$way]+="$seconds"$'\n'
    rss[$way]+="$kb"$'\n'
    cpu[$way]+="$processor"$'\n'
  done
done
for way in csv xlsx; do
  printf '%-4s median wall %.3f s, processor %.3f s, peak RSS %d KB\n' "$way" \
    "$(printf '%s' "${wall[$way]}" | median)" "$(printf '%s' "${cpu[$way]}" | median)" \
    "$(printf '%s' "${rss[$way]}" | median)"
done
printf 'sizes: %d bytes (CSV list), %d bytes (workbook)\n' "$(stat -c %s "$data/out/default_problems.csv")" \
  "$(stat -c %s "$data/out/default_problems.xlsx")"
