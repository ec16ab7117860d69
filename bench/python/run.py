#!/usr/bin/env python3
"""The Python module's costs, each measured side by side in one run, as
ratios against what they are compared with:

  run        w.run() of 200 x 200 for 500 ticks against `virmal --headless`
             with the same threads (its log to /dev/null: it always writes one)
  cells      w.cells of a 200 x 200 world, and every array of it made
  events     step(events=True) against step() on 200 x 200
  threads    two Python threads each running its own 100 x 100 world
             (threads=1) against the same two runs one after the other

    PYTHONPATH=build/python /usr/bin/python3 bench/python/run.py [--program build/virmal] [--rounds 3]

Each time is the best of the rounds; the ratios of the run and the threads
are also given as the median of the rounds' pairs, run alternately, which a
loaded machine sways less."""
import argparse
import statistics
import subprocess
import threading
import time

import virmal


def best(rounds, work):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/virmal")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    a = parser.parse_args()
    seed, rounds = a.seed, a.rounds

    threads = virmal.World(1, 1, seed=0).threads
    def python_run():
        virmal.World(200, 200, seed=seed).run(max_ticks=500)
    def headless_run():
        subprocess.run([a.program, "--headless", "--rows", "200", "--cols", "200", "--seed", str(seed), "--ticks",
                        "500", "--threads", str(threads), "--log", "/dev/null", "--quiet"], check=True,
                       stdout=subprocess.DEVNULL)
    # Alternated, so that the load of the machine falls on both alike.
    py, cli = [], []
    for _ in range(rounds):
        py.append(best(1, python_run))
        cli.append(best(1, headless_run))
    pairs = statistics.median(p / c for p, c in zip(py, cli))
    print(f"run      200x200, 500 ticks, {threads} threads: w.run() {min(py):.3f} s, headless {min(cli):.3f} s: "
          f"{min(py) / min(cli):.3f} x, median of pairs {pairs:.3f} x (target <= 1.05)")

    w = virmal.World(200, 200, seed=seed)
    w.step(20)
    view = best(rounds * 100, lambda: w.cells) * 1e3
    def every_array():
        cells = w.cells
        for name in cells.keys():
            cells[name]
    whole = best(rounds * 10, every_array) * 1e3
    numbers = best(rounds * 10, lambda: [w.cells[k] for k in w.cells.keys() if k != "name"]) * 1e3
    print(f"cells    200x200: w.cells {view:.3f} ms, its number arrays {numbers:.3f} ms, every array with the "
          f"names {whole:.3f} ms (target <= 2 ms)")

    start = virmal.World(200, 200, seed=seed)
    start.step(5)
    plain, with_events, read = [], [], []
    for _ in range(rounds):
        for_plain, for_events, for_read = start.copy(), start.copy(), start.copy()
        plain.append(best(1, lambda: for_plain.step(30)))
        with_events.append(best(1, lambda: for_events.step(30, events=True)))
        read.append(best(1, lambda: for_read.step(30, events=True).to_list()))
    count = len(start.copy().step(30, events=True))
    print(f"events   200x200, ticks 6-35 ({count} events): step() {min(plain):.3f} s, step(events=True) "
          f"{min(with_events):.3f} s: {min(with_events) / min(plain):.2f} x (target <= 2); with every dict made "
          f"{min(read):.3f} s: {min(read) / min(plain):.2f} x")

    def one(s):
        virmal.World(100, 100, seed=s, threads=1).run(max_ticks=400)
    def after_another():
        one(seed)
        one(seed + 1)
    def at_once():
        team = [threading.Thread(target=one, args=(s,)) for s in (seed, seed + 1)]
        for t in team:
            t.start()
        for t in team:
            t.join()
    serial, parallel = [], []
    for _ in range(rounds):
        serial.append(best(1, after_another))
        parallel.append(best(1, at_once))
    pairs = statistics.median(p / s for p, s in zip(parallel, serial))
    print(f"threads  two 100x100 runs of 400 ticks: one after the other {min(serial):.3f} s, two threads "
          f"{min(parallel):.3f} s: {min(parallel) / min(serial):.2f} x, median of pairs {pairs:.2f} x (target <= 0.7)")


if __name__ == "__main__":
    main()
