#!/usr/bin/env bash
# What the problem list costs: qelvo-group plain, with --problems, with --report and with
# --report --problems, in alternating runs on one generated file with the generator's own
# share of odd values and on the same file with odd values put into 30 % of its records.
#
#   bench/problems-cost.sh [RECORDS] [REPEATS]      (defaults: 1000000 records, 7 repeats)
#
# Prints, per file and way of running, the median wall time and peak RSS, and the size of
# the problem list. Needs python3 (for the 30 % file) and /usr/bin/time.
set -euo pipefail
if [ $# -gt 2 ]; then
  echo "usage: problems-cost.sh [RECORDS] [REPEATS]" >&2
  exit 2
fi
records="${1:-1000000}"
repeats="${2:-7}"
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
# Every third of ten records gets an invalid setting, phase or mhls (in turn) and an
# invalid first item of each instrument it rates; quoted fields stay as they were.
python3 - "$data/default.csv" "$data/odd30.csv" <<'EOF'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as source, \
     open(sys.argv[2], 'w', newline='', encoding='utf-8') as target:
    out = csv.writer(target, lineterminator='\n')
    for n, row in enumerate(csv.reader(source)):
        if n % 10 < 3 and len(row) == 59:
            row[(1, 4, 5)[n % 3]] = '7'
            for first in (6, 19, 31, 43):
                if row[first] != '':
                    row[first] = 'x'
        out.writerow(row)
EOF

for file in default odd30; do
  mkdir -p "$data/out"
  declare -A wall=() rss=()
  for ((i = 0; i < repeats; i++)); do
    for way in plain problems report both; do
      case "$way" in
        plain) options=() ;;
        problems) options=(--problems) ;;
        report) options=(--report) ;;
        both) options=(--report --problems) ;;
      esac
      read -r seconds kb _ < <(measure "$group" "${options[@]}" -o "$data/out" "$data/$file.csv")
      wall[$way]+="$seconds"$'\n'
      rss[$way]+="$kb"$'\n'
    done
  done
  for way in plain problems report both; do
    printf '%s %-9s median %.3f s, peak RSS %d KB\n' "$file" "$way" \
      "$(printf '%s' "${wall[$way]}" | median)" "$(printf '%s' "${rss[$way]}" | median)"
  done
  printf '%s problem list: %d bytes, %d rows\n' "$file" "$(stat -c %s "$data/out/${file}_problems.csv")" \
    "$(( $(python3 -c 'import csv,sys; print(sum(1 for _ in csv.reader(open(sys.argv[1], newline=""))))' \
         "$data/out/${file}_problems.csv") - 1 ))"
  rm -rf "$data/out"
  unset wall rss
done
