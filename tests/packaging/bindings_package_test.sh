#!/usr/bin/env bash
# The bindings' packages installed into scratch places: the Python module unpacked from its
# .deb (dpkg -x) and imported from there by Debian's python3, the R package installed from its
# source tarball into a scratch library; each classifies the example read as text and must
# give the codes of the grouped file that qelvo-group writes.
#
#   bindings_package_test.sh python3-qelvo.deb qelvo.tar.gz REFERENCE-qelvo-group INPUT.csv
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: bindings_package_test.sh DEB TARBALL REFERENCE-qelvo-group INPUT.csv" >&2; exit 2; }
deb="$(realpath "$1")" tarball="$(realpath "$2")" reference="$(realpath "$3")" input="$(realpath "$4")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "bindings packages: $*" >&2; exit 1; }

mkdir "$scratch/reference"
"$reference" -o "$scratch/reference" "$input" 2>/dev/null
/usr/bin/python3 - "$scratch/reference/$(basename "$input" .csv)_grouped.csv" >"$scratch/expected" <<'PYTHON'
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8", errors="surrogateescape") as f:
    for row in csv.reader(f):
        print(row[-1])
PYTHON
[ "$(wc -l <"$scratch/expected")" -gt 0 ] || fail "the reference grouped no records"

dpkg-deb -x "$deb" "$scratch/root"
module="$scratch/root/usr/lib/python3/dist-packages"
[ -f "$module/qelvo/__init__.py" ] || fail "no module under /usr/lib/python3/dist-packages/qelvo"
PYTHONPATH="$module" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$input" >"$scratch/python" <<'PYTHON'
import os, sys
import pandas as pd
import qelvo
assert qelvo.__file__.startswith(os.environ["PYTHONPATH"]), f"qelvo imported from {qelvo.__file__}"
frame = pd.read_csv(sys.argv[1], header=None, dtype=str, keep_default_na=False)
print("\n".join(qelvo.classify(frame)))
PYTHON
cmp "$scratch/python" "$scratch/expected" || fail "the module from the .deb gives other codes than qelvo-group"
echo "bindings packages: the module from $(basename "$deb") classified $(basename "$input") as qelvo-group groups it"

mkdir "$scratch/rlib"
MAKEFLAGS=-j2 R CMD INSTALL --no-test-load -l "$scratch/rlib" "$tarball" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log" >&2; fail "R CMD INSTALL failed"; }
R_LIBS="$scratch/rlib" Rscript -e '
  library(qelvo)
  frame <- read.csv(commandArgs(TRUE)[1], header = FALSE, colClasses = "character", na.strings = character(0))
  writeLines(classify(frame))' "$input" >"$scratch/r"
cmp "$scratch/r" "$scratch/expected" || fail "the R package from $(basename "$tarball") gives other codes than qelvo-group"
echo "bindings packages: the R package from $(basename "$tarball") classified $(basename "$input") as qelvo-group groups it"
