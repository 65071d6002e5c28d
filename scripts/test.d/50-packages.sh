#!/usr/bin/env bash
# The packages, made by scripts/package.sh into a scratch folder, unpacked and run
# (tests/packaging/). The Windows zip joins when the window's Windows build does (see
# 30-windows.sh): `package.sh` without --deb, then zip_package_test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dist="$(mktemp -d)"
trap 'rm -rf "$dist"' EXIT
QELVO_DIST_DIR="$dist" "$root/scripts/package.sh" --deb
shopt -s nullglob
debs=("$dist"/qelvo-grouper_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] || { echo "packages: expected one .deb in $dist" >&2; exit 1; }
bash "$root/tests/packaging/deb_package_test.sh" "${debs[0]}" "$root/build/cli/qelvo-group" "$root/examples/input.csv"
