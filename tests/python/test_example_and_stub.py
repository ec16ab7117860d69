"""The example runs; the stub names what the module has."""
import ast
import os
import pathlib
import subprocess
import sys

import pytest

import virmal

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def test_the_example_runs(tmp_path):
    pytest.importorskip("matplotlib")
    result = subprocess.run([sys.executable, str(ROOT / "examples" / "python_states_and_fortress.py"), "--out",
                             str(tmp_path)], capture_output=True, text=True, env=dict(os.environ), timeout=600)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "states.png").stat().st_size > 0
    assert "20 runs" in result.stdout and "fortress 50" in result.stdout


def public(names):
    return {n for n in names if not n.startswith("__")}


def test_the_stub_names_what_the_module_has():
    stub = ast.parse((ROOT / "src" / "python" / "virmal.pyi").read_text())
    classes = {c.name: c for c in stub.body if isinstance(c, ast.ClassDef)}
    functions = {f.name for f in stub.body if isinstance(f, ast.FunctionDef)}
    assert functions == public(n for n in dir(virmal) if callable(getattr(virmal, n)) and n[0].islower())
    for name in ("World", "Cells", "Events"):
        stubbed = public(f.name for f in classes[name].body if isinstance(f, ast.FunctionDef))
        assert stubbed == public(dir(getattr(virmal, name))) - {"_pybind11_conduit_v1_"}, name
    assert {c for c in classes if not c[0] == "_" and c[0].isupper() and not c.endswith(("Dict", "Record"))} - {
        "Event"} == {n for n in dir(virmal) if n[0].isupper()}
    # Everything the module has carries a docstring.
    for name in public(dir(virmal.World)):
        assert getattr(virmal.World, name).__doc__, name
