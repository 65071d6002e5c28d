#!/usr/bin/env bash
# The Python module and the R package: builds the module and the programs its tests compare
# with (build-bindings/, position-independent, without the window), runs the Python tests
# with pytest, then makes the R source package and runs its testthat tests under R CMD check,
# which must give no ERROR and no WARNING.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-bindings"
python=/usr/bin/python3  # Debian's, whose python3-* packages the module is built for

# The settings of scripts/package-bindings.sh, which builds here too.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUN_GUI=OFF \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DQELVO_BUILD_PYTHON=ON -DQELVO_BUILD_TESTS=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
nice -n 5 cmake --build "$build" --parallel 2 --target qelvo_python_core qelvo-group qelvo-generate-episodes

QELVO_BUILD_DIR="$build" "$python" -m pytest -q -p no:cacheprovider "$root/tests/bindings/python"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/bindings/r/make-package-source.sh" "$work/source"
(cd "$work" && R CMD build --no-build-vignettes source/qelvo >build.log 2>&1) || { cat "$work/build.log" >&2; exit 1; }
# No CRAN: the check's look-up of packages goes to an empty local repository. The tests that
# compare with the repository's fixtures and programs run only when they are named.
mkdir -p "$work/repository/src/contrib"
: >"$work/repository/src/contrib/PACKAGES"
echo "options(repos = c(local = \"file://$work/repository\"))" >"$work/Rprofile"
(cd "$work" && R_PROFILE_USER="$work/Rprofile" QELVO_SOURCE_DIR="$root" QELVO_BUILD_DIR="$build" \
  MAKEFLAGS=-j2 _R_CHECK_FORCE_SUGGESTS_=false nice -n 5 R CMD check --no-manual qelvo_*.tar.gz) \
  || { cat "$work"/qelvo.Rcheck/00install.out >&2 || true; exit 1; }
log="$work/qelvo.Rcheck/00check.log"
if grep -Eq '(ERROR|WARNING)$' "$log"; then
  echo "bindings: R CMD check gave an ERROR or a WARNING" >&2
  exit 1
fi
tests="$work/qelvo.Rcheck/tests/testthat.Rout"
grep -q 'SKIP 0 ' "$tests" || { grep -E 'FAIL|SKIP' "$tests" >&2; echo "bindings: R tests skipped" >&2; exit 1; }
grep -E '^\[ FAIL' "$tests"
