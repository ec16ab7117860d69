#!/usr/bin/env python3
"""Twenty runs of a 40 x 40 map: the number of states over the ticks, run by
run, and then one world's two futures, as it is and with one city given a
fortress of 50.

    PYTHONPATH=build/python /usr/bin/python3 examples/python_states_and_fortress.py [--out DIR]

Writes DIR/states.png (default: the current folder) and prints the two futures."""
import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")  # a file, with or without a display
import matplotlib.pyplot as plt

import virmal


def plot_states(out: pathlib.Path) -> None:
    runs, series = virmal.sweep("40x40", "1-20", ticks=3000, series=True)
    fig, ax = plt.subplots(figsize=(9, 5))
    for seed, run in zip(runs["seed"], runs["run_id"]):
        ticks = series[series["run_id"] == run]
        ax.plot(ticks["tick"], ticks["states"], linewidth=0.8, label=f"seed {seed}")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("tick")
    ax.set_ylabel("states")
    ax.set_title("States on a 40 x 40 map, 20 seeds")
    fig.tight_layout()
    fig.savefig(out / "states.png", dpi=100)
    print(f"{len(runs)} runs, {int(runs['over'].sum())} to the end, in {int(runs['ticks'].median())} ticks "
          f"at the median: {out / 'states.png'}")


def two_futures() -> None:
    world = virmal.World(40, 40, seed=7)
    world.step(20)
    # The city whose state is the largest now: its capital gets a fortress of 50.
    largest = max(world.states(), key=lambda s: s["size"])
    row, col = largest["capital"]
    edited = world.copy()
    edited.set(row, col, fortress=50)
    for label, w in (("as it was", world), (f"fortress 50 at {row},{col}", edited)):
        w.run(max_ticks=3000)
        states = w.states()
        print(f"{label:>24}: tick {w.tick}, over {w.over}, {len(states)} states, leader {w.leader} "
              f"with {max(s['size'] for s in states)} cities; {largest['name']} holds "
              f"{sum(s['size'] for s in states if s['name'] == largest['name'])}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=".", help="the folder for states.png")
    out = pathlib.Path(parser.parse_args().out)
    out.mkdir(parents=True, exist_ok=True)
    plot_states(out)
    two_futures()


if __name__ == "__main__":
    main()
