#!/usr/bin/env bash
# The Windows zip, unpacked into a scratch folder and run from there in fresh wine prefixes,
# so that a DLL or plugin missing from the zip shows: it holds the three programs, the
# README and the licences; its qelvo-group.exe groups the example exactly as the Linux
# build does; and the window, on Windows' own platform on a virtual display, groups the
# example through Submit (the screenshot driver, placed beside the unpacked programs with
# Qt6Test.dll, runs on the zip's DLLs) and the real qelvo-grouper.exe shows its window.
#
#   zip_package_test.sh PACKAGE.zip SCREENSHOT-DRIVER.exe REFERENCE-qelvo-group INPUT.csv
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: zip_package_test.sh PACKAGE.zip SCREENSHOT-DRIVER.exe REFERENCE-qelvo-group INPUT.csv" >&2; exit 2; }
zip="$(realpath "$1")" driver="$(realpath "$2")" reference="$(realpath "$3")" input="$(realpath "$4")"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "zip package: $*" >&2; exit 1; }

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
folder="$scratch/unpacked/$(basename "$zip" .zip)"
[ -d "$folder" ] || fail "the zip does not hold the folder $(basename "$zip" .zip)"
for f in qelvo-grouper.exe qelvo-grouper-batch.exe qelvo-group.exe README.txt \
         Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
         licenses/qt6-base/copyright licenses/qt6-base/LICENSES/LGPL-3.0-only.txt \
         licenses/mingw-w64-gcc-runtime.txt licenses/mingw-w64-winpthreads.txt; do
  [ -f "$folder/$f" ] || fail "no $f"
done

export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
(
  unset DISPLAY WAYLAND_DISPLAY
  wineboot --init >/dev/null 2>&1
  mkdir "$scratch/out" "$scratch/reference"
  wine "$folder/qelvo-group.exe" -o "$(winepath -w "$scratch/out")" "$(winepath -w "$input")" \
    || fail "qelvo-group.exe from the zip failed"
  wineserver -k 2>/dev/null || true
)
"$reference" -o "$scratch/reference" "$input"
grouped="$(basename "$input" .csv)_grouped.csv"
cmp "$scratch/out/$grouped" "$scratch/reference/$grouped" || fail "qelvo-group.exe groups differently from the Linux build"
echo "zip package: qelvo-group.exe from the zip grouped $(basename "$input") as the Linux build does"

# The driver and the one DLL it needs beyond the programs' own: Qt's test library.
cp "$driver" "$(dirname "$driver")/Qt6Test.dll" "$folder/"
WINEPREFIX="$scratch/display-prefix" bash "$here/../gui/windows_window_smoke.sh" \
  "$folder/$(basename "$driver")" "$folder/qelvo-grouper.exe" "$input" "$scratch/screenshot.png"
echo "zip package: the window runs from the zip"
