"""The QELVO Grouper in Python: class codes of mental-health care episodes held in a pandas
DataFrame or a mapping of columns, files grouped as qelvo-group groups them, and the road of
one record. docs/python.md describes every function."""

import json
from collections.abc import Mapping

import numpy as np
import pandas as pd

from . import _core
from ._core import GroupingError

__all__ = ["classify", "summarise", "group_file", "explain", "GroupingError", "FIELDS"]

_core._set_missing_markers(pd.NA, np.integer, np.floating)

#: The 59 field names, in record order.
FIELDS = tuple(_core.field_names())


def _values(column, name):
    """A column as the core takes it: a list, or a 1-D numpy array of int64, uint64,
    float64 or objects."""
    if isinstance(column, pd.Series):
        dtype = column.dtype
        if isinstance(dtype, np.dtype) and dtype.kind in "iufO":
            column = column.to_numpy()
        elif isinstance(dtype, np.dtype) and dtype.kind == "b":
            raise TypeError(f"column {name}: a column of True and False; a field takes texts or numbers")
        else:
            # Extension types (nullable integers, strings, categories): their values as objects,
            # a gap as None.
            column = column.to_numpy(dtype=object, na_value=None)
    elif isinstance(column, (list, tuple)):
        return list(column)
    elif not isinstance(column, np.ndarray):
        column = np.asarray(column, dtype=object) if not hasattr(column, "__array__") else np.asarray(column)
    kind = column.dtype.kind
    if kind == "i":
        return column.astype(np.int64, copy=False)
    if kind == "u":
        return column.astype(np.uint64, copy=False)
    if kind == "f":
        return column.astype(np.float64, copy=False)
    if kind == "O":
        return column
    if kind == "b":
        raise TypeError(f"column {name}: a column of True and False; a field takes texts or numbers")
    if kind in "US":
        return column.astype(object)
    raise TypeError(f"column {name}: values of type {column.dtype}; a field takes texts or numbers")


def _columns(data, columns):
    """The 59 columns of `data` in record order, with their names as the data gives them."""
    if isinstance(data, pd.DataFrame):
        names = [str(c) for c in data.columns]
        get = lambda i: data.iloc[:, i]  # noqa: E731
    elif isinstance(data, Mapping):
        names = [str(c) for c in data.keys()]
        held = list(data.values())
        get = held.__getitem__
    else:
        raise TypeError(f"data is a {type(data).__name__}; give a pandas DataFrame or a mapping of column names "
                        "to sequences")
    mapping = {}
    if columns is not None:
        if not isinstance(columns, Mapping):
            raise TypeError("columns maps field names to column names, e.g. {\"setting\": \"SETTING_CD\"}")
        mapping = {str(ours): str(theirs) for ours, theirs in columns.items()}
    positions = _core.find_columns(names, mapping)
    return [_values(get(p), names[p]) for p in positions], [names[p] for p in positions]


def classify(data, columns=None):
    """The class code of every record of `data`: a pandas Series of str with the frame's
    index for a DataFrame, a list for a mapping of columns."""
    values, names = _columns(data, columns)
    codes = _core.classify(values, names)
    if isinstance(data, pd.DataFrame):
        return pd.Series(codes, index=data.index, dtype=object)
    return codes


def summarise(data, columns=None):
    """What a run of the records of `data` saw, as a dict with the keys of the report JSON."""
    values, names = _columns(data, columns)
    return json.loads(_core.summarise(values, names))


def explain(data, row, columns=None):
    """The road of record `row` (its position, 0 for the first, -1 for the last) of `data`:
    the text that qelvo-group --explain prints, its class code alone on the last line."""
    if isinstance(row, bool) or not isinstance(row, (int, np.integer)):
        raise TypeError(f"row is {row!r}; give the position of the record, 0 for the first")
    values, names = _columns(data, columns)
    row = int(row)
    if row < 0:
        records = len(values[0]) if values else 0
        if row < -records:
            raise IndexError(f"row {row} is not a row of the data, which has {records}")
        row += records
    return _core.explain(values, names, row)


def group_file(path, output_dir=None, report=False):
    """Groups the episode file at `path` as qelvo-group does, into `output_dir` or beside the
    file, with its reports when `report` is true. Returns the run's summary (the report
    JSON's keys). Raises GroupingError with qelvo-group's message when it is not grouped."""
    import os

    path = os.fspath(path)
    output_dir = "" if output_dir is None else os.fspath(output_dir)
    return json.loads(_core.group_file(path, output_dir, bool(report)))
