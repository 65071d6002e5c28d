#!/usr/bin/env bash
# Puts the R package's source together in OUTDIR/qelvo: this folder's package with a copy of
# the grouper's core (platform/ to embed/) in its src/, its build settings, the example
# extract and the test fixtures. The repository keeps one copy of the core; R CMD build then
# makes the source package from OUTDIR/qelvo.
#
#   bindings/r/make-package-source.sh OUTDIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: make-package-source.sh OUTDIR" >&2; exit 2; }
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$1/qelvo"
version="$(sed -n 's/^project(qelvo_grouper VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "make-package-source: no version in CMakeLists.txt" >&2; exit 1; }
[ ! -e "$out" ] || { echo "make-package-source: $out exists; give an empty folder" >&2; exit 1; }

mkdir -p "$1"
cp -R "$root/bindings/r/qelvo" "$out"
sed -i "s/@VERSION@/$version/" "$out/DESCRIPTION"
mkdir -p "$out/src/core" "$out/inst/extdata" "$out/tests/testthat/data"
objects=(binding.o)
for layer in platform episode_file classification run report embed; do
  mkdir -p "$out/src/core/$layer"
  cp "$root/$layer"/*.h "$out/src/core/$layer/"
  for source in "$root/$layer"/*.cpp; do
    cp "$source" "$out/src/core/$layer/"
    objects+=("core/$layer/$(basename "$source" .cpp).o")
  done
done
# The settings the CMake build writes into run/build_settings.h; the package runs no batch
# program, so only the version matters.
sed -e 's/@QELVO_RUN_DEBUG@/false/' -e 's/@QELVO_INPUT_FILE_ESCAPED@/input.csv/' \
    -e 's/@QELVO_PATH_FOLDER_ESCAPED@/\/var\/lib\/qelvo/' -e "s/@PROJECT_VERSION@/$version/" \
    -e '/^\/\/ /d' -e 's|^#pragma once$|&\n// Written by bindings/r/make-package-source.sh from the build-time settings.|' \
    "$root/run/build_settings.h.in" >"$out/src/core/run/build_settings.h"
{
  echo "# Written by bindings/r/make-package-source.sh; configure makes Makevars of it."
  echo "CXX_STD = CXX20"
  echo "PKG_CPPFLAGS = -Icore"
  echo "PKG_CXXFLAGS = @QELVO_FP_FLAGS@"
  echo "# SHA-256 (platform/sha256.cpp) from OpenSSL's libcrypto, loaded (dlopen) when first asked for."
  echo "PKG_LIBS = -ldl"
  echo "OBJECTS = ${objects[*]}"
} >"$out/src/Makevars.in"
cp "$root/examples/input.csv" "$out/inst/extdata/input.csv"
cp "$root/tests/app/data/input.csv" "$out/tests/testthat/data/input.csv"
cp "$root/tests/app/data/input_grouped.csv" "$out/tests/testthat/data/input_grouped.csv"
