"""Ctrl+C between ticks leaves a whole world; Python threads step worlds at
once and every thread count gives the same run."""
import _thread
import threading
import time

import pytest

import virmal


def saved(w, path):
    w.save(str(path))
    return path.read_bytes()


def test_keyboard_interrupt_leaves_a_whole_world(tmp_path):
    w = virmal.World(120, 120, seed=21, threads=1)
    w.log_to(str(tmp_path / "broken.log"))
    # As Ctrl+C does: the signal's flag, seen by the run between ticks.
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        w.run(max_ticks=100000)
    timer.join()
    stopped = w.tick
    assert isinstance(stopped, int) and 0 < stopped < 100000 and not w.over
    straight = virmal.World(120, 120, seed=21, threads=1)
    straight.log_to(str(tmp_path / "straight.log"))
    straight.step(stopped)
    assert saved(w, tmp_path / "a.dump") == saved(straight, tmp_path / "b.dump")
    assert (tmp_path / "broken.log").read_bytes() == (tmp_path / "straight.log").read_bytes()
    # Going on reaches the same end as a run never stopped.
    w.run(max_ticks=stopped + 5 - w.tick + 5)
    straight.run(max_ticks=10)
    assert saved(w, tmp_path / "a.dump") == saved(straight, tmp_path / "b.dump")


def test_threads_step_their_own_worlds_alike(tmp_path):
    def run(threads_each):
        worlds = [virmal.World(60, 60, seed=s, threads=threads_each) for s in (1, 2)]
        workers = [threading.Thread(target=w.step, args=(80,)) for w in worlds]
        for t in workers:
            t.start()
        for t in workers:
            t.join()
        return [saved(w, tmp_path / f"{k}.dump") for k, w in enumerate(worlds)]

    alone = []
    for s in (1, 2):
        w = virmal.World(60, 60, seed=s, threads=1)
        w.step(80)
        alone.append(saved(w, tmp_path / "alone.dump"))
    assert run(1) == alone
    assert run(4) == alone


def test_a_world_one_state_owns_runs_the_one_tick():
    w = virmal.World(3, 3, seed=6)
    ran = w.run()
    assert w.over and ran == w.tick
    assert w.step(5) == 1 and w.over and w.tick == ran + 1
    assert w.run(max_ticks=0) == 0


def test_seed_from_the_clock_is_kept():
    w = virmal.World(4, 4)
    assert isinstance(w.seed, int)
    again = virmal.World(4, 4, seed=w.seed)
    assert again.rng_state == w.rng_state and again.cells["gold"].tolist() == w.cells["gold"].tolist()
    assert virmal.World.load.__doc__ and virmal.World.step.__doc__ and virmal.sweep.__doc__


def test_keyboard_interrupt_stops_a_sweep_and_the_next_one_runs():
    import pandas  # noqa: F401  (first, so that the interrupt falls in the runs, not in pandas' import)

    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        virmal.sweep("80x80", "1-400", ticks=100000, jobs=2)
    timer.join()
    assert time.monotonic() - started < 30
    # The stop asked for is the last sweep's, not the next one's.
    assert len(virmal.sweep("5x5", "1-3", ticks=50)) == 3


def test_progress_goes_to_stderr_only(capfd):
    w = virmal.World(10, 10, seed=2)
    w.run(max_ticks=30, progress=True)
    virmal.sweep("5x5", "1-2", ticks=20, progress=True)
    out, err = capfd.readouterr()
    assert out == "" and err != ""
