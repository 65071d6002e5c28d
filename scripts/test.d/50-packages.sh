#!/usr/bin/env bash
# The packages, made by scripts/package.sh into a scratch folder, unpacked and run
# (tests/packaging/): the .deb with its qelvo-group, the Windows zip and the MSI in fresh wine
# prefixes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dist="$(mktemp -d)"
trap 'rm -rf "$dist"' EXIT
QELVO_DIST_DIR="$dist" "$root/scripts/package.sh"
shopt -s nullglob
debs=("$dist"/qelvo-grouper_*_amd64.deb)
zips=("$dist"/qelvo-grouper-*-win64.zip)
msis=("$dist"/qelvo-grouper-*-win64.msi)
[ ${#debs[@]} -eq 1 ] || { echo "packages: expected one .deb in $dist" >&2; exit 1; }
[ ${#zips[@]} -eq 1 ] || { echo "packages: expected one .zip in $dist" >&2; exit 1; }
[ ${#msis[@]} -eq 1 ] || { echo "packages: expected one .msi in $dist" >&2; exit 1; }
bash "$root/tests/packaging/deb_package_test.sh" "${debs[0]}" "$root/build/cli/qelvo-group" "$root/examples/input.csv"
bash "$root/tests/packaging/zip_package_test.sh" "${zips[0]}" \
  "$root/build-windows/tests/gui/qelvo-screenshot-driver.exe" "$root/build/cli/qelvo-group" "$root/examples/input.csv"
bash "$root/tests/packaging/msi_package_test.sh" "${msis[0]}" "${zips[0]}" \
  "$root/build-windows/tests/gui/qelvo-screenshot-driver.exe" "$root/build/cli/qelvo-group" "$root/examples/input.csv"
# The bindings' packages (scripts/package-bindings.sh).
bash "$root/tests/packaging/bindings_package_test.sh" "$dist"/python3-qelvo_*_amd64.deb "$dist"/qelvo_*.tar.gz \
  "$root/build/cli/qelvo-group" "$root/examples/input.csv"
