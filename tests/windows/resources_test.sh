#!/usr/bin/env bash
# The Windows resources of each program, read out of the .exe as Explorer reads them: the
# icon (also the window's, IDI_ICON1), the version resource with the product's name and
# version, and the manifest with long paths, the supported Windows versions and the DPI
# awareness that Qt 6 expects.
#
#   resources_test.sh VERSION PROGRAM.exe...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: resources_test.sh VERSION PROGRAM.exe..." >&2; exit 2; }
version="$1"
shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "resources: $*" >&2; status=1; }

for program in "$@"; do
  name="$(basename "$program" .exe)"
  # The version resource's strings are UTF-16: NULs out, so that grep reads them.
  wrestool -x --raw --type=16 "$program" | tr -d '\0' >"$scratch/version"
  for expected in "ProductName" "QELVO Grouper" "FileVersion$version" "ProductVersion$version" \
                  "OriginalFilename$name.exe" "FileDescription"; do
    grep -aqF "$expected" "$scratch/version" || fail "$name.exe: the version resource lacks \"$expected\""
  done
  wrestool -x --raw --type=24 --name=1 "$program" >"$scratch/manifest"
  settings="http://schemas.microsoft.com/SMI/2016/WindowsSettings"
  for expected in "<longPathAware xmlns=\"$settings\">true</longPathAware>" \
                  "<dpiAwareness xmlns=\"$settings\">PerMonitorV2</dpiAwareness>" \
                  '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
                  '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'; do
    grep -qF "$expected" "$scratch/manifest" || fail "$name.exe: the manifest lacks $expected"
  done
  # One manifest only: a second one (a toolchain's default) would make Windows refuse to start it.
  [ "$(wrestool -l --type=24 "$program" | wc -l)" -eq 1 ] || fail "$name.exe: not exactly one manifest"
  wrestool -x --type=14 --name=IDI_ICON1 "$program" >"$scratch/icon.ico"
  icotool -l "$scratch/icon.ico" >"$scratch/icon-sizes" 2>/dev/null || fail "$name.exe: no icon IDI_ICON1"
  for size in 16 32 48 256; do
    grep -q -- "--width=$size --height=$size" "$scratch/icon-sizes" \
      || fail "$name.exe: the icon has no ${size}x$size image"
  done
  [ "$status" -eq 0 ] && echo "resources: $name.exe carries its icon, version $version and manifest"
done
exit "$status"
