"""Events as data count what the sweep counts; sweep() is runs.csv."""
import collections

import pandas as pd
import pytest

import virmal
from conftest import GOLDEN

KINDS = ["occupations", "sieges", "field_battles", "victories", "sieges_held", "battles_lost", "falls", "revolts",
         "leader_changes"]


def read_runs_csv(path):
    frame = pd.read_csv(path, dtype={"leader_hex": str, "leader": str}, keep_default_na=False)
    frame["over"] = frame["over"].astype(bool)
    return frame


@pytest.mark.parametrize("rows,cols,seed", [(7, 13, 1), (20, 30, 4), (1, 50, 10)])
def test_event_counts_equal_the_sweeps(rows, cols, seed):
    w = virmal.World(rows, cols, seed=seed)
    counts = collections.Counter()
    ticks = []
    while not w.over and w.tick < 400:
        events = w.step(37, events=True)
        counts.update(e["kind"] for e in events)
        assert events.counts() == {k: sum(e["kind"] == k for e in events) for k in KINDS}
        ticks += [e["tick"] for e in events]
    row = virmal.sweep([(rows, cols)], seed, ticks=w.tick).iloc[0]
    assert row["ticks"] == w.tick and bool(row["over"]) == w.over
    assert {k: counts[k] for k in KINDS} == {k: int(row[k]) for k in KINDS}
    # Numbered from 1 as --log-ticks numbers them, in order.
    assert ticks == sorted(ticks) and (not ticks or 1 <= ticks[0] and ticks[-1] <= w.tick)


def test_events_hold_the_lines_numbers():
    w = virmal.World(20, 30, seed=777)
    events = w.step(60, events=True)
    assert events[-1] == list(events)[-1] == events.to_list()[-1] and events[1:3] == list(events)[1:3]
    import pandas as pd

    assert len(pd.DataFrame(events)) == len(events)
    sieges = [e for e in events if e["kind"] == "sieges"]
    assert sieges and all(e["attackers"] >= 0 and e["fortress"] >= 0 for e in sieges)
    assert any(e["kills"] for e in sieges)
    assert all(k >= 0 for e in sieges for pair in e["kills"] for k in pair)
    taken = [e for e in events if e["kind"] in ("occupations", "victories", "falls", "revolts")]
    assert taken and all(0 <= e["row"] < 20 and 0 <= e["col"] < 30 for e in taken)
    # A city taken is the taker's once its tick is over (unless taken again the same tick).
    last = {}
    for e in taken:
        last[(e["row"], e["col"])] = e
    cap = w.cells["cap_row"], w.cells["cap_col"]
    for (r, c), e in last.items():
        if e["tick"] == 60 and e["kind"] != "revolts":
            owner = w.city(cap[0][r, c] - 1, cap[1][r, c] - 1)["name"]
            assert owner == e["state"]
    assert w.step(0, events=True) == []


def test_sweep_equals_the_reference_runs_csv():
    expect = read_runs_csv(GOLDEN / "sweep-small" / "runs.csv")
    got = virmal.sweep(["7x13", (20, 30)], "1-12", ticks=2000, jobs=2)
    pd.testing.assert_frame_equal(got, expect)
    assert got["over"].dtype == bool and got["seed"].dtype == "int64" and got["leader"].dtype == object


def test_sweep_series_adds_up_to_the_runs(tmp_path, binary):
    import subprocess

    runs, series = virmal.sweep("9x9,6x11", [3, 4, "8-9"], ticks=300, series=True, jobs=1)
    assert len(runs) == 8 and list(runs["seed"]) == [3, 4, 8, 9] * 2
    sums = series.groupby("run_id")[KINDS + ["log_lines", "log_bytes"]].sum()
    assert (sums.values == runs.set_index("run_id")[KINDS + ["log_lines", "log_bytes"]].values).all()
    # The command line's sweep writes the same tables.
    subprocess.run([binary, "sweep", "--maps", "9x9,6x11", "--seeds", "3,4,8-9", "--ticks", "300", "--series",
                    "--out", str(tmp_path / "s"), "--quiet", "--no-chart"], check=True)
    pd.testing.assert_frame_equal(runs, read_runs_csv(tmp_path / "s" / "runs.csv"))
    pd.testing.assert_frame_equal(series, pd.read_csv(tmp_path / "s" / "series.csv", dtype={"leader_hex": str},
                                                      keep_default_na=False))
