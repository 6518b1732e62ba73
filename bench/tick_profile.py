"""What one second of ticking costs in system calls and thread wake-ups, read with strace from a
running clock: the calls per second of every thread together, and which threads woke at all.

Used by run_bench.py, in the bench's private Xvfb.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

SETTLE_S = 3.0
TRACE_S = 10.0

ROW = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:(\d+)\s+)?(\w+)\s*$")


def trace(pid, seconds):
    """Calls per second by system call, all threads, from `strace -f -c`."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        proc = subprocess.Popen(["strace", "-f", "-qq", "-c", "-o", out.name, "-p", str(pid)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        proc.send_signal(signal.SIGINT)
        proc.wait(10)
        calls = {}
        for line in out.read().splitlines():
            m = ROW.match(line)
            if m and m.group(3) != "total":
                calls[m.group(3)] = int(m.group(1)) / seconds
        return calls


def thread_wakeups(pid):
    """Voluntary context switches by thread name."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        counts[name] = counts.get(name, 0) + int(line.split()[1])
        except FileNotFoundError:
            pass
    return counts


def profile(clock, display, env_for):
    home = tempfile.mkdtemp(prefix=f"orlune-tick-{clock['name']}-")
    proc = None
    try:
        proc = subprocess.Popen(clock["argv"], env=env_for(display, home), cwd=home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(SETTLE_S)
        if proc.poll() is not None:
            raise RuntimeError(f"{clock['name']} ended with {proc.returncode}")
        # Counted before the trace, not during it: strace stops every thread when it attaches
        # and detaches, which counts as going to sleep, once or twice for a thread that
        # otherwise sleeps throughout.
        before = thread_wakeups(proc.pid)
        time.sleep(TRACE_S)
        after = thread_wakeups(proc.pid)
        woke = {name: (after.get(name, 0) - before.get(name, 0)) / TRACE_S for name in after}
        calls = trace(proc.pid, TRACE_S)
        return {"calls": calls, "woke": woke}
    finally:
        if proc is not None and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def report_lines(profiles, notes_path):
    """The tick section of the report: the measured table, then the notes on where the time goes
    (bench/tick_notes.md), which say what was cut and what is left."""
    lines = []
    add = lines.append
    add("## Where a tick's time goes")
    add("")
    add(f"System calls per second of every thread together, from `strace -f -c` over "
        f"{TRACE_S:g} s of ticking, and the threads that went to sleep (voluntary context "
        f"switches per second) over the {TRACE_S:g} s before, untraced. strace slows the calls "
        "it counts, not their number.")
    add("")
    names = list(profiles)
    syscalls = sorted({c for p in profiles.values() for c in p["calls"]},
                      key=lambda c: -max(p["calls"].get(c, 0) for p in profiles.values()))
    add("| system call per second | " + " | ".join(names) + " |")
    add("|---|" + "---:|" * len(names))
    for call in syscalls:
        add(f"| `{call}` | " + " | ".join(f"{profiles[n]['calls'].get(call, 0):.1f}"
                                         for n in names) + " |")
    add("| **all** | " + " | ".join(f"**{sum(profiles[n]['calls'].values()):.1f}**"
                                    for n in names) + " |")
    add("")
    for name in names:
        woke = ", ".join(f"{thread} {count:.1f}" for thread, count in
                         sorted(profiles[name]["woke"].items(), key=lambda t: -t[1]))
        add(f"- {name}, threads going to sleep per second: {woke}")
    add("")
    if os.path.exists(notes_path):
        with open(notes_path) as f:
            lines += f.read().rstrip("\n").split("\n")
        add("")
    return lines
