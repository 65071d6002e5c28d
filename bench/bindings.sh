#!/usr/bin/env bash
# The bindings' benchmark: builds the Python module (build-bindings/) and installs the R
# package into build-bindings/r-library, generates RECORDS records (1,000,000 by default)
# into build-bindings/bench-data/, and runs bench/bindings_benchmark.py and .R on them.
#
#   bench/bindings.sh [RECORDS] [REPEATS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records="${1:-1000000}" repeats="${2:-3}"
build="$root/build-bindings"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUN_GUI=OFF \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DQELVO_BUILD_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$build" --parallel 2 --target qelvo_python_core qelvo-generate-episodes
data="$build/bench-data"
mkdir -p "$data"
file="$data/bindings-$records.csv"
[ -f "$file" ] || "$build/bench/qelvo-generate-episodes" --records "$records" --seed 1 "$file"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/bindings/r/make-package-source.sh" "$work/source"
(cd "$work" && R CMD build --no-build-vignettes source/qelvo >/dev/null)
mkdir -p "$build/r-library"
MAKEFLAGS=-j2 R CMD INSTALL -l "$build/r-library" "$work"/qelvo_*.tar.gz >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; exit 1; }

echo "== Python (pandas $(/usr/bin/python3 -c 'import pandas; print(pandas.__version__)'))"
PYTHONPATH="$build/bindings/python" /usr/bin/python3 "$root/bench/bindings_benchmark.py" "$file" "$repeats"
echo "== R (data.table::fread)"
R_LIBS="$build/r-library" Rscript "$root/bench/bindings_benchmark.R" "$file" "$repeats"
