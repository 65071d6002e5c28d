"""What an analyst meets first: frames with columns of their own, columns that tie for a
field, files that are not UTF-8, rows counted from the end, and Ctrl-C from the terminal."""
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pandas as pd
import pytest

import qelvo
from conftest import ROOT
from test_qelvo import frame_of, grouped_codes, read_as_text

EXAMPLE = ROOT / "examples" / "input.csv"


def test_a_code_column_beside_the_fields_read_without_a_header_is_passed_over():
    # The README's example: the code added to the frame, then summarise and explain of it.
    extract = pd.read_csv(EXAMPLE, header=None, dtype=str, keep_default_na=False)
    plain = extract.copy()
    extract["code"] = qelvo.classify(extract)
    extract.insert(0, "note", "mine")
    assert list(qelvo.classify(extract)) == list(extract["code"])
    assert qelvo.summarise(extract)["classCodes"] == qelvo.summarise(plain)["classCodes"]
    assert qelvo.explain(extract, 0) == qelvo.explain(plain, 0)


def test_column_errors_give_the_count_and_name_the_columns():
    record = ["e1"] + ["1"] * 58
    named = frame_of([record])
    cases = [
        (pd.DataFrame([record[:58]]), r"the data has 58 columns and none named as a field.* 58 is missing"),
        (pd.DataFrame([record[:58]], columns=[f"c{i}" for i in range(58)]),
         r"the data has 58 columns and none named as a field; name the columns"),
        (named.rename(columns={"setting": "SETTING_CD"}),
         r"no column for the field setting; the data has 59 columns, of which SETTING_CD names no field"),
        (named.drop(columns=["setting"]).assign(Setting="1", SETTING="2"),
         r"more than one column for the field setting: Setting \(column 59\) and SETTING \(column 60\)"),
        (pd.concat([named, named[["phase"]]], axis=1),
         r"phase: phase \(column 5\) and phase \(column 60\)"),
    ]
    for data, message in cases:
        with pytest.raises(ValueError, match=message):
            qelvo.classify(data)


def test_columns_settles_two_columns_that_tie_for_a_field():
    records = [["e1"] + ["1"] * 58, ["e2"] + ["1"] * 58]
    tied = frame_of(records).drop(columns=["setting"]).assign(Setting=["9", "9"], SETTING=["1", "1"])
    assert list(qelvo.classify(tied, columns={"setting": "SETTING"})) == list(qelvo.classify(frame_of(records)))


def write_latin1(path):
    """A small extract in Latin-1: ids that repeat and differ in one accented letter, and an
    accented letter where a code and an item belong."""
    base = (ROOT / "tests" / "app" / "data" / "input.csv").read_bytes().split(b"\n")[0].split(b",")
    records = [[b"caf\xe9"] + base[1:], [b"caf\xe9"] + base[1:], [b"caf\xe8"] + base[1:],
               [b"x\xe9", b"\xe9"] + base[2:], [b"y"] + base[1:6] + [b"\xe9"] + base[7:]]
    path.write_bytes(b"".join(b",".join(r) + b"\n" for r in records))
    return path


def test_an_extract_in_latin1_read_as_the_docs_say_gets_the_grouped_files_codes(tmp_path):
    source = write_latin1(tmp_path / "latin1.csv")
    codes, _ = grouped_codes(source, tmp_path)
    assert codes[3] == "999Z"
    as_latin1 = pd.read_csv(source, header=None, dtype=str, keep_default_na=False, encoding="latin-1")
    escaped = pd.read_csv(source, header=None, dtype=str, keep_default_na=False, encoding_errors="surrogateescape")
    assert list(qelvo.classify(as_latin1)) == codes
    assert list(qelvo.classify(escaped)) == codes
    # Read with surrogateescape, the values are the file's own bytes, and explain gives them back.
    road = qelvo.explain(escaped, 0)
    assert road.splitlines()[-1] == codes[0] and "caf\udce9" in road


def test_a_surrogate_that_stands_for_no_byte_names_its_column_and_row():
    frame = frame_of([["e1"] + ["1"] * 58, ["e\ud800"] + ["1"] * 58])
    with pytest.raises(ValueError, match=r"column id, row 1: a text with surrogates"):
        qelvo.classify(frame)


def test_explain_counts_a_negative_row_from_the_end():
    frame = read_as_text(ROOT / "tests" / "classification" / "data" / "all_codes.csv")
    assert qelvo.explain(frame, -1) == qelvo.explain(frame, len(frame) - 1)
    assert qelvo.explain(frame, -len(frame)) == qelvo.explain(frame, 0)
    with pytest.raises(IndexError):
        qelvo.explain(frame, -len(frame) - 1)


def test_sigint_stops_classify_as_keyboard_interrupt_that_except_exception_does_not_take():
    # A real SIGINT, as Ctrl-C in a terminal sends it, to a Python process that classifies
    # enough records to outlast the wait by seconds.
    script = f"""
import sys
import qelvo
import pandas as pd
extract = pd.read_csv({str(EXAMPLE)!r}, header=None, dtype=str, keep_default_na=False)
big = {{name: column.tolist() * 1400 for name, column in extract.items()}}
print("ready", flush=True)
try:
    qelvo.classify(big)
except Exception:
    print("caught", flush=True)
print("after", flush=True)
"""
    env = dict(os.environ, PYTHONPATH=str(Path(qelvo.__file__).parents[1]))
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=env)
    try:
        assert child.stdout.readline() == "ready\n", child.stderr.read()
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
    assert out == ""
    assert err.rstrip().endswith("KeyboardInterrupt"), err
    assert "in classify" in err, err  # raised from within the call, not before or after it
    assert child.returncode == -signal.SIGINT
