#!/usr/bin/env bash
# Makes both packages, into dist/ (or $QELVO_DIST_DIR):
#   qelvo-grouper-<version>-win64.zip  the Windows programs with the Qt and mingw runtime
#                                      DLLs and plugins beside them, README.txt, licences
#   qelvo-grouper_<version>_amd64.deb  the Linux programs, a desktop entry and an icon
#   qelvo-grouper-<version>-win64.msi  the Windows installer, made with wixl of the zip's files
# from the main build (scripts/build.sh) and the Windows build (scripts/build-windows.sh),
# which it brings up to date first. Each package is written under a temporary name and
# renamed when complete.
#
#   scripts/package.sh [--deb]
#
# --deb makes the Debian package only, without the Windows build, the zip or the MSI.
set -euo pipefail
zip=yes
case "${1:-}" in
  "") ;;
  --deb) zip=no ;;
  *) echo "usage: package.sh [--deb]" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${QELVO_DIST_DIR:-$root/dist}"
version="$(sed -n 's/^project(qelvo_grouper VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }

"$root/scripts/build.sh"
if [ "$zip" = yes ]; then
  "$root/scripts/build-windows.sh"
fi
mkdir -p "$dist"
work="$(mktemp -d "$dist/.package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The Debian package.
deb="qelvo-grouper_${version}_amd64.deb"
cpack --config "$root/build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; echo "package: cpack failed" >&2; exit 1; }
[ -f "$work/deb/$deb" ] || { echo "package: cpack made no $deb" >&2; exit 1; }
mv "$work/deb/$deb" "$dist/$deb"
echo "package: $dist/$deb"

# The bindings: the R source package and the Python module's Debian package (see that script).
"$root/scripts/package-bindings.sh" "$dist" "$version"

[ "$zip" = yes ] || exit 0

# The Windows zip: one folder, as installed.
name="qelvo-grouper-$version-win64"
cmake --install "$root/build-windows" --prefix "$work/zip/$name" >/dev/null
# Without their symbols the programs and DLLs take a third of the room (the runtime DLLs
# come with theirs).
find "$work/zip/$name" -type f \( -name '*.exe' -o -name '*.dll' \) -print0 \
  | xargs -0 x86_64-w64-mingw32-strip --strip-unneeded
(cd "$work/zip" && cmake -E tar cf "$work/$name.zip" --format=zip "$name")
mv "$work/$name.zip" "$dist/$name.zip"
echo "package: $dist/$name.zip"

# The Windows installer: the zip's folder, as it is, installed per machine.
msi="$name.msi"
python3 "$root/packaging/windows/make_msi.py" "$work/zip/$name" "$version" "$work/$msi" \
  || { echo "package: the Windows installer $msi could not be made (the reason is above)" >&2; exit 1; }
mv "$work/$msi" "$dist/$msi"
echo "package: $dist/$msi"
