#!/usr/bin/env python3
"""Groups generated episode files with odd values by `qelvo-group --report --problems` and
checks the JSON report's invalid texts and repeated ids against counts taken from the files by
Python's own csv module: every invalid text of each coded field and instrument with its count
and the line of its first record, and every id held by more than one record, compared as
values; and the problem list's rows of an empty assessmentonly, phase or mhls that decided a
code, record by record.
Usage: counts_against_python_csv.py GENERATOR QELVO_GROUP WORK_FOLDER"""
import collections
import csv
import json
import pathlib
import shutil
import subprocess
import sys

# The codes that grouping keeps, field by field (fields 2 to 59 of a record).
CODED = [("setting", {"1", "3"}), ("assessmentonly", {"1", "2"}), ("ageGroup", {"1", "2", "3"}),
         ("phase", {"1", "2", "3", "4"}), ("mhls", {"1", "2"})]
INSTRUMENTS = [("HoNOSCA", 13, {"0", "1", "2", "3", "4"}), ("HoNOS", 12, {"0", "1", "2", "3", "4"}),
               ("HoNOS 65+", 12, {"0", "1", "2", "3", "4"}), ("LSP-16", 16, {"0", "1", "2", "3"})]
SHOWN = 5  # texts and repeated ids a report lists



def record(id_, coded, honosca, honos, honos65, lsp16):
    return ",".join([id_, *coded, *honosca, *honos, *honos65, *lsp16])


# Records written by hand after the generated ones: odd values quoted (a doubled quote, a
# comma, a line break), the last field invalid, a short record, ids written quoted and not
# (the generator's own ids are 100000 on, and it quotes a few that repeat).
EXTRA = (
    record('"100003"', ["1", "2", "2", "1", "1"], [""] * 13, ["1"] * 11 + ['"x,y"'], [""] * 12,
           ["9"] * 15 + ['"say ""9"""']) + "\r\n"
    "\r\n"
    + record('"two\nlines"', ['"1.0"', "2", "3", "4", "1"], ["1"] * 13, [""] * 12, ['"p\nq"'] * 12,
             ["3"] * 15 + ['"7"']) + "\n"
    "100004,NA,2,2\n"
    + record("100003", ["3", "2", "9", "2", "1"], ["2"] * 13, ["x"] * 12, [""] * 12, ["x"] * 16) + "\n"
)


def reference(path):
    """What the file holds, by Python's csv: per tally the count and first line of every
    invalid text, and per id value the lines of its records."""
    texts = [collections.defaultdict(lambda: [0, 0]) for _ in range(len(CODED) + len(INSTRUMENTS))]
    ids = collections.defaultdict(list)
    # The lines of the records whose code an empty value decided: every record that is graded
    # (setting and age group valid) reads its assessmentonly; one that is not assessment only
    # its phase; one of setting 1, phase 1 and age group 2 its mhls.
    missing = {"missing-assessmentonly": [], "missing-phase": [], "missing-mhls": []}
    tally_of, valid_of = [], []
    for t, (_, valid) in enumerate(CODED):
        tally_of.append(t)
        valid_of.append(valid)
    for i, (_, items, valid) in enumerate(INSTRUMENTS):
        tally_of += [len(CODED) + i] * items
        valid_of += [valid] * items
    with open(path, newline="", encoding="utf-8") as file:
        reader = csv.reader(file)
        line = 1  # where the next record starts
        for row in reader:
            start, line = line, reader.line_num + 1
            if not row:
                continue  # an empty line
            if row[0]:
                ids[row[0]].append(start)
            coded = (row + [""] * 6)[1:6]
            if coded[0] in CODED[0][1] and coded[2] in CODED[2][1]:
                if coded[1] == "":
                    missing["missing-assessmentonly"].append(start)
                if coded[1] != "1" and coded[3] == "":
                    missing["missing-phase"].append(start)
                if coded[1] != "1" and coded[0] == "1" and coded[2] == "2" and coded[3] == "1" and coded[4] == "":
                    missing["missing-mhls"].append(start)
            for f, value in enumerate(row[1:59]):
                if value and value not in valid_of[f]:
                    found = texts[tally_of[f]][value]
                    if found[0] == 0:
                        found[1] = start
                    found[0] += 1
    return texts, ids, missing


def most_frequent(found):
    ranked = sorted(found.items(), key=lambda item: (-item[1][0], item[1][1], item[0]))
    return [{"text": text, "count": count, "firstLine": first} for text, (count, first) in ranked[:SHOWN]]


def check(generator, grouper, work, name, options, extra):
    source = work / f"{name}.csv"
    subprocess.run([generator, "--records", "40000", *options, str(source)], check=True)
    with open(source, "a", newline="", encoding="utf-8") as file:
        file.write(extra)
    subprocess.run([grouper, "--report", "--problems", "-o", str(work), str(source)], check=True,
                   stderr=subprocess.DEVNULL)
    report = json.loads((work / f"{name}_report.json").read_text(encoding="utf-8"))
    texts, ids, missing = reference(source)

    failures = []
    if report["records"]["invalidTextsComplete"] is not True:
        failures.append("invalidTextsComplete is not true")
    listed = [(f["field"], f["topInvalid"]) for f in report["codedFields"]]
    listed += [(i["name"], i["topInvalid"]) for i in report["instruments"]]
    expected_names = [n for n, _ in CODED] + [n for n, _, _ in INSTRUMENTS]
    for t, (name_in_report, top) in enumerate(listed):
        if name_in_report != expected_names[t]:
            failures.append(f"{name_in_report} where {expected_names[t]} was expected")
        if top != most_frequent(texts[t]):
            failures.append(f"{expected_names[t]}: the report lists {top}, the file holds {most_frequent(texts[t])}")
    if sum(len(found) for found in texts) < 10:
        failures.append("the file holds too few invalid texts to check anything")

    repeated = [(value, lines) for value, lines in ids.items() if len(lines) > 1]  # dicts keep file order
    expected_ids = [{"id": value, "count": len(lines), "lines": lines[:SHOWN]} for value, lines in repeated[:SHOWN]]
    if report["repeatedIds"]["count"] != len(repeated):
        failures.append(f"{report['repeatedIds']['count']} repeated ids where the file holds {len(repeated)}")
    if report["repeatedIds"]["examples"] != expected_ids:
        failures.append(f"repeated ids {report['repeatedIds']['examples']}, the file holds {expected_ids}")
    listed_missing = {kind: [] for kind in missing}
    with open(work / f"{name}_problems.csv", newline="", encoding="utf-8-sig", errors="surrogateescape") as file:
        for row in csv.reader(file):
            if row[5] in listed_missing:
                listed_missing[row[5]].append(int(row[0]))
    for kind, lines in missing.items():
        if not lines:
            failures.append(f"the file holds no record of {kind} to check")
        if listed_missing[kind] != lines:
            failures.append(f"{kind}: the list names {len(listed_missing[kind])} records, the file holds {len(lines)}")
    return [f"{name}: {failure}" for failure in failures]


def main():
    generator, grouper, work = sys.argv[1:4]
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    failures = check(generator, grouper, work, "default_share", ["--seed", "3"], EXTRA)
    failures += check(generator, grouper, work, "odd_share_30", ["--seed", "4", "--odd-share", "30"], EXTRA)
    if failures:
        sys.exit("FAIL: " + "\nFAIL: ".join(failures))
    print("PASS: invalid texts, repeated ids and the missing values that decided a code as Python's csv module counts them")


main()
