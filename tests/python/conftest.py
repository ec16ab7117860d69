"""What the module's tests share: the reference runs, the program, a dump reader."""
import os
import pathlib

import pytest

GOLDEN = pathlib.Path(os.environ.get("VIRMAL_GOLDEN_DIR", pathlib.Path(__file__).parent.parent / "golden" / "data"))
BINARY = os.path.abspath(os.environ["VIRMAL_BINARY"]) if os.environ.get("VIRMAL_BINARY") else ""


@pytest.fixture
def golden():
    return GOLDEN


@pytest.fixture
def binary():
    if not BINARY or not os.access(BINARY, os.X_OK):
        pytest.skip("VIRMAL_BINARY names no program")
    return BINARY


def read_dump(path):
    """The dump's header words and its city lines as dicts of ints (name as hex)."""
    lines = pathlib.Path(path).read_text(encoding="ascii").splitlines()
    words = lines[0].split()
    head = dict(zip(words[0::2], words[1::2]))
    columns = lines[1].split(",")
    cities = []
    for line in lines[2:]:
        fields = line.split(",")
        cities.append({k: (v if k == "name" else int(v)) for k, v in zip(columns, fields)})
    return head, columns, cities
