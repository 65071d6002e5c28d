#!/usr/bin/env python3
"""Checks a JSON report with a real parser: it is strict JSON (no NaN), starts with
"format": 1, and every key it holds is described in docs/report.md.
Usage: check_report_json.py SAMPLE_PROGRAM WORK_FOLDER DOCS_REPORT_MD"""
import json
import pathlib
import re
import shutil
import subprocess
import sys


def keys_of(value, found):
    if isinstance(value, dict):
        for key, inner in value.items():
            found.add(key)
            keys_of(inner, found)
    elif isinstance(value, list):
        for inner in value:
            keys_of(inner, found)
    return found


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


def main():
    sample, work, docs = sys.argv[1:4]
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    subprocess.run([sample, str(work)], check=True, stdout=subprocess.DEVNULL)
    text = (work / "episodes_report.json").read_bytes().decode("utf-8")  # strict: fails on bad UTF-8
    report = json.loads(text, parse_constant=refuse_constant)
    if next(iter(report)) != "format" or report["format"] != 1:
        sys.exit('FAIL: the report does not start with "format": 1')
    documented = set(re.findall(r"^\| `([A-Za-z][A-Za-z0-9]*)` \|",
                                pathlib.Path(docs).read_text(encoding="utf-8"), re.M))
    missing = sorted(keys_of(report, set()) - documented)
    if missing:
        sys.exit(f"FAIL: keys not described in {docs}: {', '.join(missing)}")
    print(f"PASS: {len(keys_of(report, set()))} keys, each described")


main()
