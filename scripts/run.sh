#!/usr/bin/env bash
# Sets everything up and runs the batch grouper on the sample episode file in examples/.
# The sample's grouped file is written beside it, as examples/input_grouped.csv.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DPathFolder="$root/examples"
"$root/build/app/qelvo-grouper-batch"
echo "run: grouped examples/input.csv into examples/input_grouped.csv; its first lines:"
head -n 3 "$root/examples/input_grouped.csv"
