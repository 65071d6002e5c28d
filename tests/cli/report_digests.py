#!/usr/bin/env python3
"""Checks what the JSON report of `qelvo-group --report` says of its files against the tools
a person would check them with: sha256sum for the digests, stat for the size and the
modification time, the folder for the absolute path.
Usage: report_digests.py QELVO_GROUP EXAMPLE_CSV WORK_FOLDER"""
import datetime
import json
import os
import pathlib
import shutil
import subprocess
import sys


def sha256sum(path):
    out = subprocess.run(["sha256sum", "--", str(path)], check=True, capture_output=True).stdout
    return out.split()[0].decode("ascii")


def utc_modified(path):
    seconds = int(os.stat(path).st_mtime)
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def check_file(facts, path, what, failures):
    expected = {"path": os.path.abspath(path), "bytes": path.stat().st_size, "modified": utc_modified(path),
                "sha256": sha256sum(path)}
    for key, value in expected.items():
        if facts.get(key) != value:
            failures.append(f"{what}: {key} is {facts.get(key)!r}, the file's is {value!r}")


def main():
    program, example, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    if shutil.which("sha256sum") is None:
        print("SKIP: sha256sum is not installed")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    (work / "in").mkdir(parents=True)
    records = example.read_bytes().splitlines(keepends=True)
    # Files that cross the reader's blocks (256 KiB) and the writer's (2 MiB) many times, a
    # byte-order mark and CR LF, a record longer than a block, and no byte at all.
    many = b"".join(records[i % len(records)] for i in range(60000))
    long_id = b"L" * 300000 + records[0][records[0].index(b","):]
    cases = [
        ("example.csv", example.read_bytes(), False),
        ("many blocks.csv", many, False),
        ("bom crlf.csv", b"\xef\xbb\xbf" + many.replace(b"\n", b"\r\n")[:3000000], False),
        ("long record.csv", records[0] + long_id + records[1], False),
        ("empty.csv", b"", False),
        # Read from a pipe, which the grouper takes into memory whole.
        ("piped.csv", many[:500000], True),
    ]
    failures = []
    for name, content, piped in cases:
        source = work / "in" / name
        source.write_bytes(content)
        out = work / ("out " + name)
        if piped:
            fifo = work / "in" / ("fifo " + name)
            os.mkfifo(fifo)
            writer = subprocess.Popen(["sh", "-c", 'cat -- "$1" > "$2"', "sh", str(source), str(fifo)])
            read_from = fifo
        else:
            read_from = source
        run = subprocess.run([program, "--report", "-o", str(out), str(read_from)], capture_output=True, text=True)
        if piped:
            writer.wait()
        if run.returncode != 0:
            failures.append(f"{name}: qelvo-group exited with {run.returncode}: {run.stderr.strip()}")
            continue
        stem = read_from.stem
        report = json.loads((out / f"{stem}_report.json").read_text(encoding="utf-8"))
        files = report["files"]
        if sorted(files) != ["grouped", "input"]:
            failures.append(f"{name}: files holds {sorted(files)}")
            continue
        if piped:
            # The pipe is gone; its bytes are those of the file written into it.
            if files["input"]["sha256"] != sha256sum(source) or files["input"]["bytes"] != len(content):
                failures.append(f"{name}: the piped input's digest or size is not the file's: {files['input']}")
            if files["input"]["path"] != os.path.abspath(fifo):
                failures.append(f"{name}: input path {files['input']['path']!r}")
        else:
            check_file(files["input"], source, f"{name}: input", failures)
        check_file(files["grouped"], out / f"{stem}_grouped.csv", f"{name}: grouped", failures)
        if report["run"]["options"] != ["-o", str(out), "--report"]:
            failures.append(f"{name}: options are {report['run']['options']}")
        print(f"{name}: {files['input']['bytes']} bytes read, {files['grouped']['bytes']} written")
    if failures:
        print("FAIL:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("PASS")


main()
