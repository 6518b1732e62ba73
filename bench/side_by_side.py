#!/usr/bin/python3
"""Clocks one after the other in one Xvfb, round after round, as the bench measures them: CPU of
the clock and of the X server per minute, and the clock's context switches, with the medians.
For comparing two builds of the clock, or a build with xclock, without the bench's other parts.

usage: bench/side_by_side.py [--rounds 4] [--seconds 30] NAME=COMMAND ...
e.g.   bench/side_by_side.py qt5=build/bin/orlune qt6=build-qt6/bin/orlune xclock="xclock -analog -update 1"
"""

import argparse
import os
import shlex
import statistics

import run_bench
from bench_setup import Xvfb, log

COLUMNS = [("cpu_min_fine_ms", "clock CPU ms/min"), ("xvfb_cpu_min_ms", "Xvfb CPU ms/min"),
           ("both_cpu_min_ms", "clock + Xvfb ms/min"), ("csw_min", "context switches/min")]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=30.0, help="measured per start")
    parser.add_argument("clocks", nargs="+", metavar="NAME=COMMAND")
    args = parser.parse_args()

    clocks = []
    for spec in args.clocks:
        name, _, command = spec.partition("=")
        argv = shlex.split(command)
        # A path is taken from where the script was started, as the clocks start elsewhere.
        if os.sep in argv[0]:
            argv[0] = os.path.abspath(argv[0])
        clocks.append({"name": name, "argv": argv, "search": ["--pid", "{pid}"]})
    results = {c["name"]: [] for c in clocks}
    log(f"load before: {run_bench.loadavg()}")
    xvfb = Xvfb()
    try:
        for round_number in range(args.rounds):
            for clock in clocks:
                r = run_bench.measure(clock, xvfb, args.seconds)
                results[clock["name"]].append(r)
                log(f"round {round_number + 1} {clock['name']:10} "
                    + ", ".join(f"{title} {r[key]:.1f}" for key, title in COLUMNS))
    finally:
        xvfb.close()
    log(f"load after: {run_bench.loadavg()}")
    print("| clock | " + " | ".join(title for _, title in COLUMNS) + " |")
    print("|---|" + "---:|" * len(COLUMNS))
    for clock in clocks:
        rows = results[clock["name"]]
        print(f"| {clock['name']} | "
              + " | ".join(f"{statistics.median(r[key] for r in rows):.1f}" for key, _ in COLUMNS)
              + " |")


if __name__ == "__main__":
    main()
