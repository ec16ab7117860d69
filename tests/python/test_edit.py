"""Edits pass the loader's checks or change nothing; an edited world goes on
in the command line as the same run; copies branch."""
import subprocess

import numpy as np
import pytest

import virmal

# field, a value the loader refuses (on a 6 x 5 map)
REFUSED = [
    ("is_capital", 2), ("is_capital", -1),
    ("cap_row", 0), ("cap_row", 7), ("cap_col", 0), ("cap_col", 6),
    ("fortress", -1), ("fortress", 2**31),
    ("warriors", 2**31), ("warriors", -(2**31) - 1), ("gold", 2**31), ("food", 2**64),
    ("gold_rate", 0), ("gold_rate", 101), ("food_rate", 0), ("food_rate", 101),
    ("color_r", 256), ("color_g", -1), ("color_b", 1000),
    ("tax_rate", -1), ("tax_rate", 101),
    ("size", -1), ("size", 31),
    ("gold", 1.5), ("gold", "7"), ("gold", None),
    ("name", "ABCDEF"), ("name", "\u2603"), ("name", "a\0b"), ("name", 5),
    ("row", 1), ("nonesuch", 1),
]


def dump_of(w, tmp_path, name="w.dump"):
    w.save(str(tmp_path / name))
    return (tmp_path / name).read_bytes()


@pytest.mark.parametrize("field,value", REFUSED)
def test_set_refuses_and_changes_nothing(field, value, tmp_path):
    w = virmal.World(6, 5, seed=3)
    w.step(4)
    before = dump_of(w, tmp_path)
    with pytest.raises(ValueError):
        w.set(2, 3, **{field: value})
    # Through the whole field too, the value broadcast to every city.
    if field not in ("row", "nonesuch"):
        with pytest.raises(ValueError):
            w.cells[field] = np.full((6, 5), value, dtype=object)
    assert dump_of(w, tmp_path) == before


def test_set_keeps_a_capital_on_its_own_cell(tmp_path):
    w = virmal.World(6, 5, seed=3)
    before = dump_of(w, tmp_path)
    with pytest.raises(ValueError, match="capital"):
        w.set(1, 1, cap_row=1)  # a capital (every city is one at the start) pointing elsewhere
    with pytest.raises(ValueError):
        w.set(1, 1, fortress=9, is_capital=3)  # one good value does not go in without the other
    with pytest.raises(IndexError):
        w.set(6, 0, gold=1)
    assert dump_of(w, tmp_path) == before


def test_accepted_edits_are_what_the_dump_holds(tmp_path):
    w = virmal.World(6, 5, seed=3)
    w.set(0, 0, fortress=50, gold=2**31 - 1, name="Рим", tax_rate=np.int64(100))
    w.set(-1, -1, name="")
    w.cells["food"] = np.arange(30).reshape(6, 5) - 2**31
    w.cells["color_b"] = 7
    city = w.city(0, 0)
    assert (city["fortress"], city["gold"], city["name"], city["tax_rate"]) == (50, 2**31 - 1, "Рим", 100)
    assert w.city(5, 4)["name"] == ""
    assert w.cells["food"][5, 4] == 29 - 2**31
    # What was set is what a dump holds: loaded again, it is the same world.
    saved = dump_of(w, tmp_path, "x.dump")
    assert dump_of(virmal.World.load(str(tmp_path / "x.dump")), tmp_path, "y.dump") == saved


def test_an_edited_world_goes_on_in_the_command_line(binary, tmp_path):
    w = virmal.World(15, 15, seed=11)
    w.step(10)
    w.set(3, 4, fortress=50, warriors=900)
    w.save(str(tmp_path / "edited.dump"))
    subprocess.run([binary, "--headless", "--load", "edited.dump", "--ticks", "30", "--log", "cli.log", "--dump",
                    "cli.dump", "--quiet"], cwd=tmp_path, check=True, stdout=subprocess.DEVNULL)
    w.log_to(str(tmp_path / "py.log"))
    w.step(30)
    w.log_to(None)
    w.save(str(tmp_path / "py.dump"))
    assert (tmp_path / "py.log").read_bytes() == (tmp_path / "cli.log").read_bytes()
    assert (tmp_path / "py.dump").read_bytes() == (tmp_path / "cli.dump").read_bytes()


def test_copies_branch_with_identical_futures(tmp_path):
    w = virmal.World(25, 25, seed=9, threads=1)
    w.step(15)
    a, b = w.copy(), w.copy()
    assert (a.tick, a.rng_state, a.seed) == (w.tick, w.rng_state, w.seed)
    a.step(40)
    w.step(40)
    assert dump_of(a, tmp_path, "a") == dump_of(w, tmp_path, "w")
    # A branch edited is its own: the others do not see it.
    kept = w.city(0, 0)
    b.set(0, 0, fortress=50, warriors=5000)
    assert w.city(0, 0) == kept
    b.step(40)
    assert b.tick == w.tick and dump_of(b, tmp_path, "b") != dump_of(w, tmp_path, "w")


@pytest.mark.parametrize("call", [
    lambda: virmal.World(0, 5), lambda: virmal.World(5, 201), lambda: virmal.World(5, 5, threads=0),
    lambda: virmal.World(5, 5).step(-1), lambda: virmal.World(5, 5).log_to("x.log", encoding="koi8-r"),
    lambda: virmal.sweep("20y30", 1), lambda: virmal.sweep("5x5", "3-1"), lambda: virmal.sweep("5x5", 1, ticks=0),
])
def test_bad_arguments_are_value_errors(call):
    with pytest.raises(ValueError):
        call()


def test_files_that_fail_are_os_errors_with_the_command_lines_words(tmp_path):
    with pytest.raises(OSError, match="cannot read the dump"):
        virmal.World.load(str(tmp_path / "missing.dump"))
    (tmp_path / "bad.dump").write_text("tick x\n")
    with pytest.raises(ValueError, match="bad dump"):
        virmal.World.load(str(tmp_path / "bad.dump"))
    with pytest.raises(OSError, match="cannot write the dump"):
        virmal.World(3, 3).save(str(tmp_path / "no" / "such" / "dir.dump"))
    with pytest.raises(OSError):
        virmal.World(3, 3).log_to(str(tmp_path / "no" / "such.log"))
