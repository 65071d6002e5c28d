import _thread
import csv
import json
import subprocess
import threading
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qelvo
from conftest import QELVO_GROUP, ROOT, generate

FIXTURES = sorted(p for p in (ROOT / "tests").rglob("*.csv") if not p.name.endswith("_grouped.csv")) + [
    ROOT / "examples" / "input.csv"
]


def qelvo_group(*args):
    return subprocess.run([str(QELVO_GROUP), *map(str, args)], capture_output=True, text=True, errors="surrogateescape")


def grouped_codes(path, folder):
    """The class codes of the grouped file qelvo-group writes for `path` (None when it refuses
    the file), and its message."""
    run = qelvo_group("-o", folder, path)
    if run.returncode != 0:
        return None, run.stderr
    grouped = Path(folder) / (path.stem + "_grouped.csv")
    with open(grouped, newline="", encoding="utf-8", errors="surrogateescape") as f:
        return [row[-1] for row in csv.reader(f)], run.stderr


def read_as_text(path):
    return pd.read_csv(path, header=None, dtype=str, keep_default_na=False, names=range(59), encoding_errors="replace")


@pytest.mark.parametrize("fixture", FIXTURES, ids=lambda p: str(p.relative_to(ROOT)))
def test_codes_are_the_grouped_files(fixture, tmp_path):
    codes, message = grouped_codes(fixture, tmp_path)
    if codes is None:
        # A file that qelvo-group refuses is refused by group_file with its message.
        with pytest.raises(qelvo.GroupingError) as refused:
            qelvo.group_file(fixture, output_dir=tmp_path / "again")
        assert f"qelvo-group: {refused.value}\n" == message
        return
    assert list(qelvo.classify(read_as_text(fixture))) == codes


def test_generated_file_read_as_text_gets_its_codes(generated, tmp_path):
    codes, _ = grouped_codes(generated, tmp_path)
    frame = read_as_text(generated)
    result = qelvo.classify(frame)
    assert isinstance(result, pd.Series) and result.index.equals(frame.index)
    assert list(result) == codes


def test_generated_file_without_odd_values_read_with_default_types_gets_its_codes(generated_clean, tmp_path):
    codes, _ = grouped_codes(generated_clean, tmp_path)
    assert len(codes) > 50_000
    frame = pd.read_csv(generated_clean, header=None)
    assert {dtype.kind for dtype in frame.dtypes} == {"i", "f"}, "gaps make float columns"
    assert list(qelvo.classify(frame)) == codes


def test_renamed_and_shuffled_columns_through_columns(generated, tmp_path):
    codes, _ = grouped_codes(generated, tmp_path)
    frame = read_as_text(generated)
    frame.columns = [f"{name.upper()}_CD" for name in qelvo.FIELDS]
    shuffled = frame[list(np.random.default_rng(3).permutation(frame.columns))]
    shuffled.index = shuffled.index + 1000
    result = qelvo.classify(shuffled, columns={name: f"{name.upper()}_CD" for name in qelvo.FIELDS})
    assert list(result) == codes
    assert result.index.equals(shuffled.index)


def record(**fields):
    """One record as a mapping of field to a one-element list; unnamed fields missing."""
    return {name: [fields.get(name)] for name in qelvo.FIELDS}


def frame_of(texts):
    return pd.DataFrame({name: [t[i] for t in texts] for i, name in enumerate(qelvo.FIELDS)})


# Each value against the text a file would hold in its place.
VALUES = [
    ("int", 2, "2"),
    ("numpy int", np.int32(2), "2"),
    ("whole float", 2.0, "2"),
    ("numpy float", np.float32(2.0), "2"),
    ("fraction", 2.5, "2.5"),
    ("None", None, ""),
    ("NaN", float("nan"), ""),
    ("pd.NA", pd.NA, ""),
    ("padded text", " 2", " 2"),
    ("big int", 10**30, str(10**30)),
]


@pytest.mark.parametrize("what,value,text", VALUES, ids=[v[0] for v in VALUES])
def test_a_value_is_graded_as_its_text_in_a_file(what, value, text):
    base = {"id": "e1", "setting": "3", "assessmentonly": "2", "ageGroup": "2", "phase": "2", "mhls": "1"}
    base.update({f"honosItem{i:02d}": "3" for i in range(1, 13)})
    base.update({f"lsp16Item{i:02d}": "1" for i in range(1, 17)})
    for field in ("phase", "honosItem04", "lsp16Item16", "id"):
        as_value = record(**{**base, field: value})
        as_text = record(**{**base, field: text})
        assert qelvo.classify(as_value) == qelvo.classify(as_text), field
        assert qelvo.explain(as_value, 0) == qelvo.explain(as_text, 0), field


def test_column_types_of_pandas_give_the_codes_of_their_texts(generated_clean):
    text = read_as_text(generated_clean).iloc[:5000].reset_index(drop=True)
    text.columns = list(qelvo.FIELDS)
    expected = list(qelvo.classify(text))
    typed = text.copy()
    for i, name in enumerate(qelvo.FIELDS[1:]):
        values = pd.to_numeric(text[name].replace("", None))
        kind = i % 3
        if kind == 0:
            typed[name] = values.astype("Int64")
        elif kind == 1:
            typed[name] = values.astype(float)
        else:
            typed[name] = text[name].replace("", None).astype("category")
    assert list(qelvo.classify(typed)) == expected
    as_mapping = {name: (typed[name].tolist() if i % 2 else typed[name].to_numpy()) for i, name in enumerate(typed)}
    assert qelvo.classify(as_mapping) == expected


def test_columns_found_by_any_case_or_by_position():
    texts = [["e1", "1", "2", "2", "2", "1"] + ["2"] * 53]
    by_name = frame_of(texts)
    upper = by_name.rename(columns=str.upper)
    by_position = pd.DataFrame(texts)
    codes = list(qelvo.classify(by_name))
    assert codes != ["999Z"]
    assert list(qelvo.classify(upper)) == codes
    assert list(qelvo.classify(by_position)) == codes


def test_a_value_of_another_type_names_its_column_and_row():
    frame = frame_of([["e1"] + ["1"] * 58, ["e2"] + ["1"] * 58])
    frame["phase"] = pd.Series(["1", [1]], dtype=object)
    with pytest.raises(TypeError, match=r"column phase, row 1: a value of type list"):
        qelvo.classify(frame)
    frame["phase"] = [True, False]
    with pytest.raises(TypeError, match=r"column phase"):
        qelvo.classify(frame)


def test_missing_fields_are_all_named():
    frame = frame_of([["e1"] + ["1"] * 58]).drop(columns=["setting", "lsp16Item16"])
    with pytest.raises(ValueError, match=r"no column for the fields setting, lsp16Item16"):
        qelvo.classify(frame)
    with pytest.raises(ValueError, match=r"setting \(column SETTING_CD\)"):
        qelvo.summarise(frame_of([["e1"] + ["1"] * 58]), columns={"setting": "SETTING_CD"})
    with pytest.raises(TypeError, match="pandas DataFrame or a mapping"):
        qelvo.classify([["e1"]])


def report_without_run(report):
    """The report's figures: without the run's own facts and the files it names."""
    return {key: value for key, value in report.items() if key not in ("run", "files")}


def test_summary_has_the_figures_of_the_report(generated_clean, tmp_path):
    # A file of one record a line, so that its lines are the records' numbers.
    run = qelvo_group("--report", "-o", tmp_path, generated_clean)
    assert run.returncode == 0, run.stderr
    report = json.loads((tmp_path / "clean_report.json").read_text(encoding="utf-8"))
    summary = qelvo.summarise(read_as_text(generated_clean))
    assert report_without_run(summary) == report_without_run(report)
    assert summary["run"]["input"] == "" and summary["run"]["output"] == ""
    assert summary["files"] == {} and sorted(report["files"]) == ["grouped", "input"]


def test_summary_lines_are_record_numbers():
    # The example's ids hold line breaks: its report's lines are no record numbers. A repeated
    # id is given as its value, as the frame holds it.
    frame = read_as_text(ROOT / "examples" / "input.csv")
    summary = qelvo.summarise(frame)
    examples = summary["repeatedIds"]["examples"]
    assert any("\n" in example["id"] for example in examples)
    for example in examples:
        assert all(frame.iloc[line - 1, 0] == example["id"] for line in example["lines"]), example


def test_group_file_as_qelvo_group(tmp_path):
    source = ROOT / "examples" / "input.csv"
    (tmp_path / "cli").mkdir()
    (tmp_path / "py").mkdir()
    assert qelvo_group("-o", tmp_path / "cli", source).returncode == 0
    summary = qelvo.group_file(source, output_dir=tmp_path / "py", report=True)
    assert summary == json.loads((tmp_path / "py" / "input_report.json").read_text(encoding="utf-8"))
    assert (tmp_path / "py" / "input_grouped.csv").read_bytes() == (tmp_path / "cli" / "input_grouped.csv").read_bytes()
    # A folder that does not exist is made, with its parents, as qelvo-group makes it.
    qelvo.group_file(source, output_dir=tmp_path / "absent" / "deeper")
    assert (tmp_path / "absent" / "deeper" / "input_grouped.csv").read_bytes() == \
        (tmp_path / "cli" / "input_grouped.csv").read_bytes()
    # One that cannot be made fails with qelvo-group's own message.
    (tmp_path / "blocker").write_text("a file where a folder would have to be\n")
    refused = qelvo_group("-o", tmp_path / "blocker" / "out", source)
    assert refused.returncode == 1
    with pytest.raises(qelvo.GroupingError, match="cannot be created") as failure:
        qelvo.group_file(source, output_dir=tmp_path / "blocker" / "out")
    assert "qelvo-group: " + str(failure.value) + "\n" == refused.stderr


def test_explain_prints_what_qelvo_group_explain_prints():
    source = ROOT / "tests" / "classification" / "data" / "all_codes.csv"
    frame = read_as_text(source)
    for row in (0, 7, len(frame) - 1):
        run = qelvo_group("--explain", row + 1, source)
        assert run.returncode == 0, run.stderr
        assert qelvo.explain(frame, row) == run.stdout
    with pytest.raises(IndexError):
        qelvo.explain(frame, len(frame))


def test_ctrl_c_stops_group_file_between_stages_with_the_lock_released(tmp_path):
    # The timer can only fire while group_file has let go of the interpreter lock; a run
    # stopped between stages writes no grouped file.
    source = generate(tmp_path / "big.csv", 2_000_000, 5, plain=True)
    (tmp_path / "out").mkdir()
    timer = threading.Timer(0.05, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        qelvo.group_file(source, output_dir=tmp_path / "out")
    timer.join()
    assert list((tmp_path / "out").iterdir()) == []
