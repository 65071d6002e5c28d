"""The problem workbook as LibreOffice Calc reads it: every sheet converted to CSV by headless
soffice, each cell compared with the CSV list's field, and the Summary's counts with the rows.

usage: workbook_in_calc.py QELVO_GROUP WORK_DIR [split]

With `split`, the list is made long enough to go on in a second "Problems" sheet.
Exit status 77 (skipped) only where soffice is missing.
"""
import collections
import csv
import glob
import io
import os
import shutil
import subprocess
import sys

SHEET_ROWS = 1_048_575  # below each sheet's header


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def record(record_id: bytes, setting: bytes) -> bytes:
    """A record that is fine but for its setting: id, setting, assessmentonly, ageGroup, phase,
    mhls, then the HoNOSCA (13), HoNOS (12), HoNOS 65+ (12) and LSP-16 (16) items."""
    fields = [record_id, setting, b"2", b"2", b"2", b"1"] + [b""] * 13 + [b"1"] * 12 + [b""] * 12 + [b"3"] * 16
    out = []
    for f in fields:
        if any(c in f for c in b',"\r\n'):
            f = b'"' + f.replace(b'"', b'""') + b'"'
        out.append(f)
    return b",".join(out) + b"\n"


# The texts that a spreadsheet's import turns into something else: as ids and as values.
ODD = [
    "0001736", "1e5", "=1+1", "+4", "-0", " 1", "1 ", "1.0", "1e0", "1\u00a0", "@SUM(1)",
    '=HYPERLINK("http://example.invalid")', "1" * 201, "Élodie-ü", "患者七号", "a;b", "a\tb", "12/3/2024", "_x0041_",
]
# Texts that XML cannot carry, and the marks the workbook writes instead.
MARKED = {b"caf\xe9": "caf[0xE9]", b"x\x01y": "x[U+0001]y"}


def soffice_sheets(soffice, workbook, out_dir, profile):
    """Every sheet of `workbook` as CSV (UTF-8, comma, double quotes), by its name."""
    filt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
    done = subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", filt,
                           "--outdir", out_dir, workbook], capture_output=True, text=True, timeout=3000)
    if done.returncode != 0:
        fail("soffice failed: " + done.stdout + done.stderr)
    stem = os.path.splitext(os.path.basename(workbook))[0]
    sheets = {}
    for path in glob.glob(os.path.join(out_dir, stem + "-*.csv")):
        name = os.path.basename(path)[len(stem) + 1:-4]
        with open(path, encoding="utf-8", newline="") as f:
            sheets[name] = list(csv.reader(f))
    if not sheets:
        fail("soffice wrote no sheet: " + done.stdout + done.stderr)
    return sheets


def main():
    group, work = sys.argv[1], sys.argv[2]
    split = len(sys.argv) > 3 and sys.argv[3] == "split"
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        print("SKIP: soffice (LibreOffice, Debian's libreoffice-calc-nogui) is not installed")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    episodes = os.path.join(work, "episodes.csv")
    with open(episodes, "wb") as f:
        for text in ODD:
            f.write(record(text.encode(), text.encode()))
        for raw in MARKED:
            f.write(record(b"M" + raw, raw))
        if split:
            # Short records of three rows each (short-record, invalid-code, ungrouped), past
            # the first sheet's last row.
            for i in range(SHEET_ROWS // 3 + 10):
                f.write(b"S%d,5\n" % i)
    done = subprocess.run([group, "--problems", "--problems-xlsx", "-o", work, episodes], capture_output=True)
    if done.returncode != 0:
        fail("qelvo-group failed: " + done.stderr.decode(errors="replace"))

    with open(os.path.join(work, "episodes_problems.csv"), encoding="utf-8-sig", errors="surrogateescape",
              newline="") as f:
        listed = list(csv.reader(f))
    header, rows = listed[0], listed[1:]
    sheets = soffice_sheets(soffice, os.path.join(work, "episodes_problems.xlsx"), os.path.join(work, "sheets"),
                            os.path.join(work, "profile"))
    names = ["Problems"] + ["Problems %d" % n for n in range(2, len(sheets))]
    if sorted(sheets) != sorted(["Summary"] + names):
        fail("sheets %s, expected Summary and %s" % (sorted(sheets), names))
    cells = []
    for name in names:
        sheet = sheets[name]
        if sheet[0] != header:
            fail("%s's header is %s" % (name, sheet[0]))
        if name != names[-1] and len(sheet) - 1 != SHEET_ROWS:
            fail("%s holds %d rows before the last sheet" % (name, len(sheet) - 1))
        cells += sheet[1:]
    if len(cells) != len(rows):
        fail("the sheets hold %d rows, the CSV list %d" % (len(cells), len(rows)))
    if split and len(names) != 2:
        fail("%d rows went into %d sheets" % (len(rows), len(names)))

    marked = {raw.decode("utf-8", "surrogateescape"): shown for raw, shown in MARKED.items()}
    seen = set()
    for n, (cell, row) in enumerate(zip(cells, rows)):
        expected = [marked.get(v, v) for v in row]
        # The id of a marked record, and the detail that quotes its value, are marked too.
        for raw, shown in marked.items():
            expected = [v.replace(raw, shown) for v in expected]
        if cell != expected:
            fail("row %d: the sheet holds %r, the CSV list %r" % (n + 2, cell, row))
        seen.add(row[4])
    for text in ODD + list(marked):
        if text not in seen:
            fail("no row holds the value %r" % text)

    summary = sheets["Summary"]
    counts = {}
    section = None
    for line in summary:
        if line and line[0] in ("Problem", "Field"):
            section = line[0]
            counts[section] = {}
        elif section and line and line[0]:
            counts[section][line[0]] = int(line[1])
        else:
            section = None
    problems = collections.Counter(row[5] for row in rows)
    fields = collections.Counter(row[3] for row in rows if row[3])
    if counts["Problem"].pop("all") != len(rows):
        fail("the Summary's total is not the number of rows")
    if {k: v for k, v in counts["Problem"].items() if v} != dict(problems):
        fail("the Summary counts %s, the rows %s" % (counts["Problem"], dict(problems)))
    if counts["Field"] != dict(fields):
        fail("the Summary's fields %s, the rows %s" % (counts["Field"], dict(fields)))
    if list(counts["Field"].values()) != sorted(counts["Field"].values(), reverse=True):
        fail("the Summary's fields are not largest first")
    file_row = next(line for line in summary if line and line[0] == "File")
    if file_row[1] != "episodes.csv":
        fail("the Summary names the file %r" % file_row[1])
    print("workbook read by Calc: %d rows in %d sheets, each cell as the CSV list holds it" % (len(rows), len(names)))


main()
