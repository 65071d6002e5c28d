"""The Python code of docs/python.md and of the README's "In R and Python", run as written on
a generated extract with odd values, short records, quoted ids and blanks in values: every
frame a recipe reads must get the codes of the grouped file that qelvo-group writes."""
import ast
import collections
import os
import re
import subprocess
import sys
from pathlib import Path

import pandas as pd
import pytest

import qelvo
from conftest import ROOT, generate
from test_qelvo import grouped_codes


def code_blocks(path, section=None):
    """The indented code blocks of a Markdown file (of one section, when named)."""
    text = path.read_text(encoding="utf-8")
    if section is not None:
        text = text.split(f"## {section}\n", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"(?:^(?: {4}.*)?\n)+", "\n" + text + "\n", flags=re.M)
    blocks = ["\n".join(line[4:] for line in block.strip("\n").split("\n")) for block in blocks]
    return [block for block in blocks if block.strip()]


def python_blocks(path, section=None):
    """The blocks of Python code that use the module or read an extract."""
    python = []
    for block in code_blocks(path, section):
        try:
            ast.parse(block)
        except SyntaxError:
            continue  # shell and R
        if "qelvo" in block or "read_csv" in block:
            python.append(block)
    return python


PAGES = {"docs/python.md": python_blocks(ROOT / "docs" / "python.md"),
         "README.md": python_blocks(ROOT / "README.md", "In R and Python")}


@pytest.fixture(scope="module")
def recipe_folder(tmp_path_factory):
    """A folder whose examples/input.csv is a generated extract with every kind of odd record,
    a short one first."""
    folder = tmp_path_factory.mktemp("recipes")
    (folder / "examples").mkdir()
    generate(folder / "examples" / "input.csv", 20_000, 8)
    (folder / "grouped").mkdir()
    return folder, {"examples/input.csv": grouped_codes(folder / "examples" / "input.csv", folder / "grouped")[0]}


def run_as_a_script(block, folder):
    """A recipe whose workers are processes, run as the script it is: its counts of the codes of
    big.csv, those it prints, must be the grouped file's."""
    generate(folder / "big.csv", 200_000, 36, plain=True)  # Dask cuts partitions at any line break
    (folder / "grouped_big").mkdir(exist_ok=True)
    expected = collections.Counter(grouped_codes(folder / "big.csv", folder / "grouped_big")[0])
    (folder / "recipe.py").write_text(block + "\n", encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=str(Path(qelvo.__file__).parents[1]))
    run = subprocess.run([sys.executable, "recipe.py"], cwd=folder, env=env, capture_output=True, text=True,
                         timeout=600)
    assert run.returncode == 0, run.stderr
    printed = dict(re.findall(r"^(\w+)\s+(\d+)$", run.stdout, flags=re.M))
    assert len(printed) >= 10 and all(int(count) == expected[code] for code, count in printed.items()), run.stdout


def test_the_docs_have_python_recipes():
    assert len(PAGES["docs/python.md"]) >= 4 and len(PAGES["README.md"]) == 1, PAGES


@pytest.mark.parametrize("page", PAGES)
def test_a_pages_recipes_run_as_written_and_their_frames_get_the_grouped_files_codes(page, recipe_folder, monkeypatch,
                                                                                     capsys):
    folder, expected = recipe_folder
    monkeypatch.chdir(folder)
    namespace = {}  # one reader, following the page from the top
    checked = 0
    for block in PAGES[page]:
        if "mapInPandas" in block:
            continue  # Spark is not in Debian
        if "LocalCluster" in block:
            run_as_a_script(block, folder)
            checked += 1
            continue
        for statement in ast.parse(block).body:
            exec(compile(ast.Module([statement], []), "<recipe>", "exec"), namespace)
            # Each frame the recipe has just read or changed, against the file it read.
            assigned = {node.id for node in ast.walk(statement)
                        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Store)}
            assigned |= {node.value.id for node in ast.walk(statement)
                         if isinstance(node, ast.Subscript) and isinstance(node.ctx, ast.Store)
                         and isinstance(node.value, ast.Name)}
            if "extract" in assigned and isinstance(namespace["extract"], pd.DataFrame):
                extract = namespace["extract"]
                assert list(qelvo.classify(extract)) == expected["examples/input.csv"], ast.unparse(statement)
                if "code" in extract:
                    assert list(extract["code"]) == expected["examples/input.csv"]
                checked += 1
            printed = capsys.readouterr().out
            if "explain(" in ast.unparse(statement):
                assert printed.strip().split("\n")[-1] in set(expected["examples/input.csv"])
    assert checked >= (4 if page == "docs/python.md" else 2)
