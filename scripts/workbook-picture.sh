#!/usr/bin/env bash
# Makes the pictures of the problem workbook in docs/problems.md: qelvo-group --problems-xlsx
# writes the workbook of examples/input.csv, headless LibreOffice Calc prints it to PDF (the
# Summary sheet on the first page, then the Problems sheet, its header on each page), and
# pdftoppm turns the first two pages into docs/problems-workbook-summary.png and
# docs/problems-workbook.png. The rest goes into a scratch folder, removed afterwards.
#
#   scripts/workbook-picture.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QELVO_BUILD_DIR:-$root/build}"
for tool in soffice pdftoppm; do
  command -v "$tool" >/dev/null || { echo "workbook-picture: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
cmake --build "$build" -j2 --target qelvo-group
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$build/cli/qelvo-group" --problems-xlsx -o "$work" "$root/examples/input.csv" 2>/dev/null
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf --outdir "$work" \
  "$work/input_problems.xlsx" >/dev/null
pdftoppm -png -r 100 -f 1 -l 2 "$work/input_problems.pdf" "$work/page"
pages=("$work"/page-*.png)
[ "${#pages[@]}" -eq 2 ] || { echo "workbook-picture: the PDF has fewer than 2 pages" >&2; exit 1; }
cp "${pages[0]}" "$root/docs/problems-workbook-summary.png"
cp "${pages[1]}" "$root/docs/problems-workbook.png"
echo "wrote docs/problems-workbook-summary.png and docs/problems-workbook.png"
