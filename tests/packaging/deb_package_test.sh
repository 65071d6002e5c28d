#!/usr/bin/env bash
# The Debian package, unpacked into a scratch folder (dpkg -x) as it would be installed: its
# programs, desktop entry and icon are where the desktop looks for them, its dependencies
# name Debian's Qt 6 libraries, and the unpacked qelvo-group groups the example exactly as
# the build's own does.
#
#   deb_package_test.sh PACKAGE.deb REFERENCE-qelvo-group INPUT.csv
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: deb_package_test.sh PACKAGE.deb REFERENCE-qelvo-group INPUT.csv" >&2; exit 2; }
deb="$(realpath "$1")" reference="$(realpath "$2")" input="$(realpath "$3")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "deb package: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/qelvo-grouper usr/bin/qelvo-grouper-batch usr/bin/qelvo-group; do
  [ -x "$scratch/root/$f" ] || fail "no program /$f"
done
desktop="$scratch/root/usr/share/applications/qelvo-grouper.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx 'Exec=qelvo-grouper' "$desktop" || fail "the desktop entry does not start qelvo-grouper"
[ -f "$scratch/root/usr/share/icons/hicolor/scalable/apps/qelvo-grouper.svg" ] || fail "no icon"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "deb package: Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libxlsxwriter4; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends does not name $library"
done
# Every library the programs load is found on this machine.
for program in "$scratch"/root/usr/bin/*; do
  if ldd "$program" | grep -q 'not found'; then
    ldd "$program" >&2
    fail "$(basename "$program") needs a library that is not found"
  fi
done

mkdir "$scratch/unpacked" "$scratch/reference"
"$scratch/root/usr/bin/qelvo-group" -o "$scratch/unpacked" "$input"
"$reference" -o "$scratch/reference" "$input"
grouped="$(basename "$input" .csv)_grouped.csv"
cmp "$scratch/unpacked/$grouped" "$scratch/reference/$grouped" \
  || fail "the unpacked qelvo-group groups differently from the build's"
echo "deb package: the unpacked qelvo-group grouped $(basename "$input") as the build does"
