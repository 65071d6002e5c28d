#!/bin/sh
# Renders a report in Debian's headless Chromium: the page must load as the report, show
# something on the screen and print as A4 pages with the warnings on the first one, each
# page naming the file and its number among the pages ("page 2 of 5").
# Usage: report_in_browser.sh WORK_FOLDER STEM PAGE_ONE_TEXT COMMAND...: COMMAND writes
# STEM_report.html into WORK_FOLDER (an argument {work} stands for it); page 1 of the
# printed report must hold PAGE_ONE_TEXT. Exit status 77: skipped.
set -eu
work="$1"
stem="$2"
pageOne="$3"
shift 3
chromium=/usr/bin/chromium
if [ ! -x "$chromium" ]; then
  echo "SKIP: $chromium is not installed (scripts/setup.sh installs it)"
  exit 77
fi
for tool in identify pdfinfo pdftotext; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; run scripts/setup.sh"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/profile"
for arg in "$@"; do
  shift
  if [ "$arg" = "{work}" ]; then set -- "$@" "$work"; else set -- "$@" "$arg"; fi
done
"$@" >"$work/command.log" 2>&1 || { echo "FAIL: $* failed"; cat "$work/command.log"; exit 1; }
html="$work/${stem}_report.html"
[ -s "$html" ] || { echo "FAIL: $1 wrote no $html"; exit 1; }
url="file://$(printf '%s' "$html" | sed -e 's/%/%25/g' -e 's/ /%20/g')"

browse() {
  # A fresh profile each time; no network, no first-run pages, no updates.
  rm -rf "$work/profile" && mkdir "$work/profile"
  timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" "$@" "$url" 2>"$work/chromium.log"
}

# 1. The page loads as the report (a load error gives Chromium's own error page).
browse --dump-dom >"$work/dom.html" || { echo "FAIL: chromium could not load $url"; cat "$work/chromium.log"; exit 1; }
grep -q "<h1>Run report: $stem.csv</h1>" "$work/dom.html" || { echo "FAIL: $url did not load as the report"; exit 1; }
grep -q '<svg class="chart"' "$work/dom.html" || { echo "FAIL: the chart is missing from the page"; exit 1; }

# 2. The screen shows it: a picture that is neither empty nor one colour.
browse --screenshot="$work/page.png" --window-size=1000,1400 >/dev/null \
  || { echo "FAIL: chromium made no screenshot"; cat "$work/chromium.log"; exit 1; }
size=$(identify -format '%wx%h' "$work/page.png")
colours=$(identify -format '%k' "$work/page.png")
bytes=$(wc -c <"$work/page.png")
echo "screenshot: $size, $colours colours, $bytes bytes"
[ "$size" = "1000x1400" ] || { echo "FAIL: the screenshot is $size, not 1000x1400"; exit 1; }
[ "$colours" -ge 16 ] || { echo "FAIL: the screenshot shows $colours colours: an empty page"; exit 1; }
[ "$bytes" -ge 20000 ] || { echo "FAIL: the screenshot has $bytes bytes: an empty page"; exit 1; }

# 3. It prints on A4, over several pages, with the warnings on the first.
browse --print-to-pdf="$work/report.pdf" --no-pdf-header-footer >/dev/null \
  || { echo "FAIL: chromium printed no PDF"; cat "$work/chromium.log"; exit 1; }
pdfinfo "$work/report.pdf" >"$work/pdfinfo.txt"
pages=$(sed -n 's/^Pages: *//p' "$work/pdfinfo.txt")
echo "pdf: $pages pages, $(sed -n 's/^Page size: *//p' "$work/pdfinfo.txt")"
grep -q '^Page size:.*(A4)' "$work/pdfinfo.txt" || { echo "FAIL: the pages are not A4"; exit 1; }
[ "$pages" -ge 3 ] || { echo "FAIL: the report printed on $pages pages; it needs at least 3"; exit 1; }
pdftotext -f 1 -l 1 -layout "$work/report.pdf" "$work/page1.txt"
grep -q "Run report: $stem.csv" "$work/page1.txt" || { echo "FAIL: page 1 lacks the heading"; exit 1; }
grep -q "$pageOne" "$work/page1.txt" || { echo "FAIL: page 1 lacks \"$pageOne\""; exit 1; }
# Each printed page names the file and its place among the pages, in the page's margins.
pdftotext -f "$pages" -l "$pages" -layout "$work/report.pdf" "$work/last.txt"
grep -q "page 1 of $pages" "$work/page1.txt" || { echo "FAIL: page 1 lacks \"page 1 of $pages\""; exit 1; }
grep -q "page $pages of $pages" "$work/last.txt" || { echo "FAIL: the last page lacks \"page $pages of $pages\""; exit 1; }
grep -q "Run report: $stem.csv" "$work/last.txt" || { echo "FAIL: the last page does not name $stem.csv"; exit 1; }
echo "PASS"
