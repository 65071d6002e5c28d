#!/usr/bin/env bash
# Makes the packages of the bindings into DIST (dist/, or $QELVO_DIST_DIR), on their own or
# called by scripts/package.sh:
#   qelvo_<version>.tar.gz             the R source package (R CMD build), the core's
#                                      sources copied into its src/
#   python3-qelvo_<version>_amd64.deb  the Python module under /usr/lib/python3/dist-packages,
#                                      for Debian's python3
# The module comes from build-bindings/, brought up to date first (the core and the module:
# neither the window nor the tests). Each package is written under a temporary name and
# renamed when complete.
#
#   scripts/package-bindings.sh [--r | --python] [DIST [VERSION]]
#
# --r makes the R package only (it needs no CMake), --python the module's only. VERSION is
# the project's (CMakeLists.txt) unless given.
set -euo pipefail
make_r=yes make_python=yes
case "${1:-}" in
  --r) make_python=no; shift ;;
  --python) make_r=no; shift ;;
  -*) echo "usage: package-bindings.sh [--r | --python] [DIST [VERSION]]" >&2; exit 2 ;;
esac
[ $# -le 2 ] || { echo "usage: package-bindings.sh [--r | --python] [DIST [VERSION]]" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${1:-${QELVO_DIST_DIR:-$root/dist}}"
version="${2:-$(sed -n 's/^project(qelvo_grouper VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}"
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
build="$root/build-bindings"
mkdir -p "$dist"
work="$(mktemp -d "$dist/.package-bindings.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The R source package.
if [ "$make_r" = yes ]; then
  "$root/bindings/r/make-package-source.sh" "$work/r"
  (cd "$work/r" && R CMD build --no-build-vignettes qelvo >build.log 2>&1) \
    || { cat "$work/r/build.log" >&2; echo "package: R CMD build failed" >&2; exit 1; }
  tarball="qelvo_${version}.tar.gz"
  [ -f "$work/r/$tarball" ] || { echo "package: R CMD build made no $tarball" >&2; exit 1; }
  mv "$work/r/$tarball" "$dist/$tarball"
  echo "package: $dist/$tarball"
fi
[ "$make_python" = yes ] || exit 0

# The Python module's Debian package.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUN_GUI=OFF \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DQELVO_BUILD_PYTHON=ON -DQELVO_BUILD_TESTS=OFF \
  -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$build" --parallel 2 --target qelvo_python_core
staged="$work/deb/root"
cmake --install "$build" --component python --prefix "$staged/usr" >/dev/null
module_dir="$staged/usr/lib/python3/dist-packages/qelvo"
core=("$module_dir"/_core.*.so)
[ -f "${core[0]}" ] || { echo "package: the module's _core was not installed" >&2; exit 1; }
strip --strip-unneeded "${core[0]}"
# The extension is built for one minor version of Debian's python3.
python_version="$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
next_minor="${python_version%.*}.$((${python_version#*.} + 1))"
mkdir -p "$work/deb/debian"
printf 'Source: python3-qelvo\n\nPackage: python3-qelvo\nArchitecture: amd64\n' >"$work/deb/debian/control"
shlibs="$(cd "$work/deb" && dpkg-shlibdeps -O "${core[0]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no libraries of the module" >&2; exit 1; }
# OpenSSL's libcrypto is loaded only when a digest is taken, so dpkg-shlibdeps does not see it.
shlibs="$shlibs, libssl3"
mkdir -p "$staged/DEBIAN"
cat >"$staged/DEBIAN/control" <<CONTROL
Package: python3-qelvo
Version: $version
Architecture: amd64
Maintainer: QELVO Grouper developers <qelvo@example.org>
Section: python
Priority: optional
Depends: python3 (>= $python_version), python3 (<< $next_minor), python3-pandas, python3-numpy, $shlibs
Description: class codes of mental-health care episodes in Python (QELVO 1.1)
 The Python module qelvo: the class codes of a pandas DataFrame or a mapping of
 columns, files grouped as qelvo-group groups them, the run's summary and the road
 of one record, on the same core as the QELVO Grouper's programs.
CONTROL
deb="python3-qelvo_${version}_amd64.deb"
dpkg-deb --root-owner-group --build "$staged" "$work/$deb" >/dev/null
mv "$work/$deb" "$dist/$deb"
echo "package: $dist/$deb"
