#!/usr/bin/python3
"""How late Orlune paints each second, on a quiet machine and with every core busy.

usage: bench/tick_load.py [--rounds 3] [--seconds 40] [--out docs] [--name tick-load] ORLUNE ...
       ORLUNE is a path, or NAME=PATH to compare builds side by side (before=... after=...)

Each start runs one clock with its paint log on in a private Xvfb, as the bench times its paints,
under one of three loads, taken in turn within every round so that slow drifts of the machine
spread over all of them:
  - quiet: nothing of the bench's own beside the clock and the X server;
  - busy, another session: `stress-ng --cpu N` for every core, started in a session of its own,
    as a build started from a terminal runs;
  - busy, the clock's session: the same load in the clock's own session, as a program started
    beside the clock by the same launcher runs.
The kernel's autogroup scheduling (where it is on) shares the CPU first between sessions and then
within each, so the two loads differ for the clock. Beside the phase of every paint after its
wall-clock second, the bench reads how long the clock's main thread waited for a CPU around each
tick (the run delay of /proc/PID/task/PID/schedstat, read at every half second): the part of a
late paint that was the scheduler's to decide, not the clock's.
Writes DIR/NAME.md (DIR defaults to the repository's docs/) and prints the table.
"""

import argparse
import datetime
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

import run_bench
from bench_setup import REPO, Xvfb, clock_env, install_missing, log

LOADS = [
    ("quiet", "quiet"),
    ("other-session", "every core busy, another session"),
    ("own-session", "every core busy, the clock's session"),
]
PAINT_ENV = {"QT_LOGGING_RULES": "orlune.paint.debug=true"}
# The load runs this long before the paints count: stress-ng's workers start one by one.
SETTLE_S = 2.0


def run_delay_ns(pid):
    """How long the main thread has waited for a CPU while runnable, in all."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[1])


def machine_busy():
    """Busy and total jiffies of all cores, from /proc/stat."""
    with open("/proc/stat") as f:
        fields = [int(v) for v in f.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return sum(fields) - idle, sum(fields)


def start_load(kind):
    if kind == "quiet":
        return None
    return subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count()), "--quiet"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=kind == "other-session")


def stop_load(load):
    if load is None:
        return
    load.send_signal(signal.SIGTERM)
    try:
        load.wait(10)
    except subprocess.TimeoutExpired:
        load.kill()
        load.wait()


def paint_start(orlune, xvfb, seconds, kind):
    """One start of the clock under one load: the wall-clock times of its paints (ms since the
    epoch) and, for every second it ticked in, its main thread's run delay from half a second
    before to half a second after the second began (ns), with how busy the machine was."""
    home = tempfile.mkdtemp(prefix="orlune-tick-load-")
    log_path = os.path.join(home, "stderr.log")
    load = None
    try:
        env = clock_env(xvfb.display, home, PAINT_ENV)
        with open(log_path, "w") as stderr:
            proc = subprocess.Popen([orlune], env=env, cwd=home, stdout=subprocess.DEVNULL,
                                    stderr=stderr)
        try:
            began = time.monotonic()
            while not run_bench.find_window(["--pid", str(proc.pid)], xvfb.display):
                if proc.poll() is not None or time.monotonic() - began > run_bench.MAP_TIMEOUT_S:
                    raise run_bench.ClockDied("no window mapped")
                time.sleep(run_bench.POLL_PAUSE_S)
            load = start_load(kind)
            time.sleep(SETTLE_S)
            busy0, processes0, wall0 = machine_busy(), process_ticks(), time.monotonic()
            samples = {}
            end = time.time() + seconds
            while time.time() < end:
                now = time.time()
                # Read at the middle of the second, far from the tick at its beginning.
                time.sleep(max(0.0, int(now) + 1.5 - now))
                if proc.poll() is not None:
                    raise run_bench.ClockDied(f"exited with {proc.returncode}")
                samples[int(now) + 1] = run_delay_ns(proc.pid)
            busy1, processes1, wall1 = machine_busy(), process_ticks(), time.monotonic()
            ours = {os.getpid(), proc.pid, xvfb.proc.pid} | ({load.pid} if load else set())
            others = others_used(processes0, processes1, ours)
        finally:
            stop_load(load)
            run_bench.stop(proc)
        with open(log_path) as f:
            paints = [int(m.group(1)) for m in map(run_bench.PAINT_LINE.match, f) if m]
    finally:
        shutil.rmtree(home, ignore_errors=True)
    # The paints between the first and the last reading, with the load on all along.
    measured = [ms for ms in paints if min(samples) < ms // 1000 <= max(samples)]
    delays = {s: samples[s] - samples[s - 1] for s in samples if s - 1 in samples}
    busy = (busy1[0] - busy0[0]) / max(1, busy1[1] - busy0[1])
    return {"paints": paints, "measured": measured, "delays": delays, "busy": busy,
            "others": others, "wall_s": wall1 - wall0}


def summarise(starts):
    """Phases of the measured paints over several starts under one load, the seconds among them
    skipped or painted twice, and the run delay of each paint's second."""
    phases, delays, own, skipped, doubled = [], [], [], 0, 0
    for start in starts:
        seconds = [ms // 1000 for ms in start["measured"]]
        if seconds:
            skipped += len(set(range(seconds[0], seconds[-1] + 1)) - set(seconds))
            doubled += len(seconds) - len(set(seconds))
        for ms in start["measured"]:
            if ms // 1000 not in start["delays"]:
                continue  # a reading came late and missed its second
            delay = start["delays"][ms // 1000] / 1e6
            phases.append(ms % 1000)
            delays.append(delay)
            own.append(ms % 1000 - delay)
    if not phases:
        return None
    return {
        "paints": len(phases),
        "max": max(phases), "p99": run_bench.percentile(phases, 0.99),
        "median": statistics.median(phases),
        "over_10": sum(1 for p in phases if p > 10),
        "over_30": sum(1 for p in phases if p > run_bench.PAINT_LATE_MS),
        "skipped": skipped, "doubled": doubled,
        "delay_median": statistics.median(delays), "delay_max": max(delays),
        "own_max": max(own),
        "busy": statistics.median(s["busy"] for s in starts),
    }


def table_lines(summaries):
    """summaries: [(build, load title, summary)]"""
    lines = ["| build | load | paints | phase max (ms) | p99 (ms) | median (ms) | > 10 ms | "
             f"> {run_bench.PAINT_LATE_MS} ms | skipped | painted twice | waited for a CPU, "
             "median (ms) | waited, max (ms) | max less the wait (ms) | cores busy |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for build, title, s in summaries:
        if s is None:
            lines.append(f"| {build} | {title} | 0 | | | | | | | | | | | |")
            continue
        lines.append(
            f"| {build} | {title} | {s['paints']} | {s['max']} | {s['p99']} | "
            f"{s['median']:.0f} | {s['over_10']} | {s['over_30']} | {s['skipped']} | "
            f"{s['doubled']} | {s['delay_median']:.1f} | {s['delay_max']:.1f} | "
            f"{s['own_max']:.1f} | {100 * s['busy']:.0f} % |")
    return lines


def how_to_read():
    return [
        "How to read it: *phase* is how long after its wall-clock second a paint began "
        "(from the paint log); *waited for a CPU* is the run delay of the clock's main thread "
        "from half a second before that second to half a second after it, the time it was "
        "ready to run while other programs had the cores, so *max less the wait* is the most a "
        "paint was late for reasons of the clock's own (its timer, its event loop), with "
        "millisecond steps in the phase. *cores busy* is the share of all cores' time in use "
        "over the measured seconds, by everything on the machine (from /proc/stat).",
    ]


def autogroup():
    try:
        with open("/proc/sys/kernel/sched_autogroup_enabled") as f:
            return "on" if f.read().strip() == "1" else "off"
    except OSError:
        return "not in this kernel"


def process_ticks():
    """utime+stime, command and parent of every process now."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                head, _, rest = f.read().rpartition(")")
            fields = rest.split()
            table[int(entry)] = (int(fields[11]) + int(fields[12]), head.split("(", 1)[1],
                                 int(fields[1]))
        except (OSError, IndexError, ValueError):
            pass
    return table


def others_used(before, after, ours):
    """CPU time (clock ticks) by command of the processes other than the bench's own between two
    readings of process_ticks(): those in `ours` and their children."""
    used = {}
    for pid, (ticks, command, parent) in after.items():
        if pid in ours or parent in ours:
            continue
        spent = ticks - before.get(pid, (0, None, None))[0]
        if spent > 0:
            used[command] = used.get(command, 0) + spent
    return used


def section_lines(summaries, starts):
    """The table, how to read it and what else ran; starts: {(build, load kind): [start]}."""
    lines = table_lines(summaries) + [""] + how_to_read() + [""]
    lines += ["Other programs on the machine while the clock was measured (CPU in cores, "
              "averaged over the starts of each load; the bench's own clock, X server and load "
              "left out; a program that started and ended within a start is in *cores busy* but "
              "not named here):", ""]
    for kind, title in LOADS:
        runs = [s for (_, k), group in starts.items() if k == kind for s in group]
        lines.append(f"- {title}: " + others_text(runs))
    return lines + [""]


def others_text(starts):
    used = {}
    for start in starts:
        for command, ticks in start["others"].items():
            used[command] = used.get(command, 0) + ticks
    seconds = sum(s["wall_s"] for s in starts) or 1.0
    cores = sorted(((ticks / os.sysconf("SC_CLK_TCK") / seconds, command)
                    for command, ticks in used.items()), reverse=True)
    shown = [f"{command} {share:.2f}" for share, command in cores[:6] if share >= 0.01]
    total = sum(share for share, _ in cores)
    return f"{total:.2f} cores in all" + (f" ({', '.join(shown)})" if shown else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=40.0, help="measured per start")
    parser.add_argument("--out", default=os.path.join(REPO, "docs"))
    parser.add_argument("--name", default="tick-load")
    parser.add_argument("clocks", nargs="+", metavar="ORLUNE")
    args = parser.parse_args()
    install_missing(["xvfb", "xdotool", "stress-ng"])
    builds = []
    for spec in args.clocks:
        name, _, path = spec.rpartition("=")
        builds.append((name or "orlune", os.path.abspath(path)))

    load_before = run_bench.loadavg()
    began = time.monotonic()
    starts = {(b, kind): [] for b, _ in builds for kind, _ in LOADS}
    xvfb = Xvfb()
    try:
        for round_number in range(args.rounds):
            for kind, title in LOADS:
                for build, path in builds:
                    s = paint_start(path, xvfb, args.seconds, kind)
                    starts[(build, kind)].append(s)
                    phases = [ms % 1000 for ms in s["measured"]]
                    log(f"round {round_number + 1} {build:8} {title:38} {len(phases)} paints, "
                        f"max {max(phases, default=0)} ms, cores busy {100 * s['busy']:.0f} %")
    finally:
        xvfb.close()
    elapsed = time.monotonic() - began
    load_after = run_bench.loadavg()
    summaries = [(build, title, summarise(starts[(build, kind)]))
                 for kind, title in LOADS for build, _ in builds]

    machine = run_bench.machine_description()
    lines = ["# The tick under load", "",
             f"Made by `bench/tick_load.py` on {machine['date']}: {args.rounds} rounds, each with "
             f"one start of {args.seconds:g} s per build and load, loads in turn; "
             f"{os.cpu_count()} cores ({machine['cpu']}), Debian {machine['debian']}, kernel "
             f"{machine['kernel']}, autogroup scheduling {autogroup()}, Qt "
             f"{machine['qt']}; load average {load_before} before, {load_after} after; "
             f"{elapsed / 60:.0f} min.", ""]
    lines += section_lines(summaries, starts)
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, f"{args.name}.md")
    with open(path, "w") as f:
        f.write("\n".join(lines))
    print("\n".join(table_lines(summaries)))
    log(f"Wrote {path}")


if __name__ == "__main__":
    main()
