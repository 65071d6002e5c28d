"""The module and the programs under test come from the build folder QELVO_BUILD_DIR
(build-bindings by default), or the module from the system when QELVO_INSTALLED_MODULE is set."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
BUILD = Path(os.environ.get("QELVO_BUILD_DIR", ROOT / "build-bindings")).resolve()
if not os.environ.get("QELVO_INSTALLED_MODULE"):
    sys.path.insert(0, str(BUILD / "bindings" / "python"))

QELVO_GROUP = BUILD / "cli" / "qelvo-group"
GENERATOR = BUILD / "bench" / "qelvo-generate-episodes"


def generate(path, records, seed, plain=False):
    args = [str(GENERATOR), "--records", str(records), "--seed", str(seed)]
    args += ["--plain"] if plain else []
    args.append(str(path))
    subprocess.run(args, check=True)
    return path


@pytest.fixture(scope="session")
def generated(tmp_path_factory):
    """A generated file of 100,000 records, odd values included."""
    return generate(tmp_path_factory.mktemp("generated") / "generated.csv", 100_000, 25)


@pytest.fixture(scope="session")
def generated_clean(tmp_path_factory):
    """A generated file without odd values: its unquoted records of 59 fields whose codes and
    items are all one digit or empty, so that pandas' default types keep them as they are."""
    folder = tmp_path_factory.mktemp("clean")
    plain = generate(folder / "plain.csv", 120_000, 26, plain=True)
    digits = set("0123456789")
    with open(plain, encoding="ascii") as source, open(folder / "clean.csv", "w", encoding="ascii") as clean:
        for line in source:
            fields = line.rstrip("\n").split(",")
            if all(f == "" or (len(f) == 1 and f in digits) for f in fields[1:]):
                clean.write(line)
    return folder / "clean.csv"
