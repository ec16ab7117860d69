"""Every reference run through Python gives the reference bytes; the arrays
hold what the dump holds."""
import numpy as np
import pytest

import virmal
from conftest import GOLDEN, read_dump

RUNS = sorted(p.name for p in GOLDEN.iterdir() if (p / "Srag.log").exists())


def args_of(run):
    words = (GOLDEN / run / "args").read_text().split()
    return dict(zip(words[0::2], words[1::2]))


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("run", RUNS)
def test_reference_run_through_python(run, threads, tmp_path):
    args = args_of(run)
    if "--load" in args:
        w = virmal.World.load(str(GOLDEN / run / args["--load"]), threads=threads)
    else:
        w = virmal.World(int(args["--rows"]), int(args["--cols"]), seed=int(args["--seed"]), threads=threads)
    w.log_to(str(tmp_path / "Srag.log"))
    ticks = int(args["--ticks"])
    # In pieces, as a notebook steps: the log and the world must not notice.
    ran = w.step(min(ticks, 7))
    if not w.over and ran < ticks:
        ran += w.run(max_ticks=ticks - ran)
    # Every tick's lines are in the file before step returns.
    assert (tmp_path / "Srag.log").read_bytes() == (GOLDEN / run / "Srag.log").read_bytes()
    w.log_to(None)
    w.save(str(tmp_path / "final.dump"))
    assert (tmp_path / "final.dump").read_bytes() == (GOLDEN / run / "final.dump").read_bytes()
    head, _, _ = read_dump(GOLDEN / run / "final.dump")
    assert w.tick == int(head["tick"])
    assert w.rng_state == int(head["rng"])


def test_cells_equal_the_dump_mid_run(tmp_path):
    w = virmal.World(20, 30, seed=777)
    w.step(25)
    w.save(str(tmp_path / "mid.dump"))
    head, columns, cities = read_dump(tmp_path / "mid.dump")
    cells = w.cells
    assert list(cells.keys()) == columns
    for city in cities:
        r, c = city["row"] - 1, city["col"] - 1
        for field in columns:
            value = cells[field][r, c]
            if field == "name":
                expect = bytes.fromhex(city["name"]).decode("cp1251") if city["name"] != "-" else ""
                assert value == expect
            else:
                assert int(value) == city[field], (field, r, c)
        assert w.city(r, c)["gold"] == city["gold"]
    assert w.leader == bytes.fromhex(head["biggest"]).decode("cp1251")
    # The number fields are views: they follow the world, and refuse writes.
    gold = cells["gold"]
    assert not gold.flags.writeable and not gold.flags.owndata
    before = gold.copy()
    w.step(1)
    assert not np.array_equal(before, gold)
    assert np.array_equal(gold, w.cells["gold"])
    with pytest.raises(ValueError):
        gold[0, 0] = 1
    # A view keeps its world: it stays readable once the world's name is gone.
    import gc

    food = virmal.World(9, 7, seed=2).cells["food"]
    gc.collect()
    assert food.shape == (9, 7) and int(food.sum()) == int(np.asarray(food).sum())


def test_states_and_leader_agree_with_the_cells():
    w = virmal.World(12, 9, seed=5)
    w.step(40)
    states = w.states()
    assert sum(s["size"] for s in states) == w.rows * w.cols
    sizes = w.cells["size"]
    for s in states:
        assert sizes[s["capital"]] == s["size"]
        assert w.city(*s["capital"])["name"] == s["name"]
    import pandas as pd

    frame = pd.DataFrame(w.states())
    assert list(frame.columns) == ["capital", "name", "size", "color"]
    assert len(frame) == int((sizes > 0).sum())


@pytest.mark.parametrize("form", [[], ["--log-encoding", "utf-8", "--log-eol", "lf", "--log-ticks"],
                                  ["--log-ticks"]])
def test_log_forms_begun_mid_run_are_the_command_lines(form, binary, tmp_path):
    import subprocess

    w = virmal.World(20, 30, seed=777)
    w.step(10)
    w.save(str(tmp_path / "at10.dump"))
    subprocess.run([binary, "--headless", "--load", "at10.dump", "--ticks", "20", "--log", "cli.log", "--quiet"]
                   + form, cwd=tmp_path, check=True, stdout=subprocess.DEVNULL)
    w.log_to(str(tmp_path / "py.log"), encoding="utf-8" if "utf-8" in form else "cp1251",
             eol="lf" if "lf" in form else "crlf", ticks="--log-ticks" in form)
    w.step(20)
    assert (tmp_path / "py.log").read_bytes() == (tmp_path / "cli.log").read_bytes()
