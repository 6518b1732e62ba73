"""Soak of Orlune's context menu: many mixed menu actions driven with xdotool as a user would,
with the clock's memory, file descriptors and X resources sampled along the way.

Used by run_bench.py; the clock runs in the bench's private Xvfb with a fresh HOME.
"""

import os
import shutil
import subprocess
import tempfile
import time

# Actions in the order they repeat: every design, every size, the About window opened and
# closed, and a menu dismissed. Keys go to the open menu; Up from the top wraps to the bottom:
# Exit is one Up, About two, the size submenu three.
CYCLE = [
    ("gold", ["Down", "Return"]),
    ("small", ["Up", "Up", "Up", "Right", "Return"]),
    ("square", ["Down", "Down", "Return"]),
    ("medium", ["Up", "Up", "Up", "Right", "Down", "Return"]),
    ("about", ["Up", "Up", "Return"]),
    ("two-layer", ["Down", "Down", "Down", "Return"]),
    ("large", ["Up", "Up", "Up", "Right", "Down", "Down", "Return"]),
    ("dismiss", ["Escape"]),
]

LENGTHS = {"short": 1000, "long": 10000}
SAMPLE_EVERY = 100
# Generous: on a loaded machine a menu or the About window can take seconds to come and go.
WAIT_S = 30.0
# The goal: memory after all actions within this of memory after the first SAMPLE_EVERY.
GROWTH_LIMIT_KIB = 512


class SoakFailed(Exception):
    pass


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True).stdout


def windows(display, pid):
    return xdotool(display, "search", "--onlyvisible", "--pid", str(pid)).split()


def wait_for(condition, what):
    deadline = time.monotonic() + WAIT_S
    while not condition():
        if time.monotonic() > deadline:
            raise SoakFailed(f"timed out waiting for {what}")
        time.sleep(0.005)


def geometry(display, window):
    out = xdotool(display, "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))


def rss_anon_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def x_resources(display):
    """The clock's X resources (windows, pixmaps, GCs, pictures and the rest), from the
    X-Resource extension through xrestop. Xvfb doesn't tell client PIDs; the clock is the only
    client whose name mentions orlune."""
    out = subprocess.run(["xrestop", "-b", "-m", "1"], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True).stdout
    totals, counting = {}, False
    for line in out.splitlines():
        if not line.startswith("\t"):
            counting = "orlune" in line
            continue
        if not counting:
            continue
        key, _, value = line.strip().partition(":")
        key = key.strip()
        if key in ("windows", "pixmaps", "GCs", "pictures", "fonts", "cursors", "glyphsets",
                   "colormaps"):
            totals[key] = totals.get(key, 0) + int(value)
    return totals


def run_soak(orlune, display, length, env_for, log, actions=None, only=None):
    """Runs LENGTHS[length] actions (or `actions`); `only` keeps the named actions of the cycle,
    for finding which of them costs memory."""
    actions = actions or LENGTHS[length]
    cycle = [a for a in CYCLE if only is None or a[0] in only]
    home = tempfile.mkdtemp(prefix="orlune-soak-")
    proc = None
    try:
        env = env_for(display, home)
        proc = subprocess.Popen([orlune], env=env, cwd=home, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        wait_for(lambda: windows(display, proc.pid), "the clock's window")
        clock = windows(display, proc.pid)[0]
        time.sleep(1.0)
        samples = []

        def sample(done):
            samples.append({"actions": done, "anon_kib": rss_anon_kib(proc.pid),
                            "fds": fd_count(proc.pid), "x": x_resources(display)})

        sample(0)
        began = time.monotonic()
        place = geometry(display, clock)
        for done in range(1, actions + 1):
            name, keys = cycle[(done - 1) % len(cycle)]
            x, y, width, height = place
            xdotool(display, "mousemove", str(x + width // 2), str(y + height // 2), "click", "3")
            wait_for(lambda: len(windows(display, proc.pid)) > 1, f"the menu ({name}, {done})")
            xdotool(display, "key", "--delay", "4", *keys)
            if name == "about":
                # The menu closes and the About window opens; Escape closes it.
                wait_for(lambda: len(windows(display, proc.pid)) == 2, "the About window")
                time.sleep(0.02)
                xdotool(display, "key", "Escape")
            wait_for(lambda: len(windows(display, proc.pid)) == 1, f"only the clock ({name})")
            if proc.poll() is not None:
                raise SoakFailed(f"the clock ended with {proc.returncode} at action {done}")
            if name in ("small", "medium", "large"):
                place = geometry(display, clock)
            if done % SAMPLE_EVERY == 0:
                sample(done)
                if done % 1000 == 0:
                    log(f"soak: {done} actions, RssAnon {samples[-1]['anon_kib']} KiB, "
                        f"{samples[-1]['fds']} fds, X {samples[-1]['x']}")
        elapsed = time.monotonic() - began
        # Idle after the last action: what the clock keeps once the menus are done.
        time.sleep(10)
        idle = {"anon_kib": rss_anon_kib(proc.pid), "fds": fd_count(proc.pid),
                "x": x_resources(display)}
        return summarize(samples, idle, actions, elapsed, length)
    finally:
        if proc is not None and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def summarize(samples, idle, actions, elapsed, length):
    base = next(s for s in samples if s["actions"] == SAMPLE_EVERY)
    last = samples[-1]
    later = [s for s in samples if s["actions"] >= SAMPLE_EVERY]
    growth = last["anon_kib"] - base["anon_kib"]
    fds_grew = max(s["fds"] for s in later) > base["fds"]
    x_grew = {k: max(s["x"].get(k, 0) for s in later) - base["x"].get(k, 0)
              for k in base["x"]}
    return {
        "length": length, "actions": actions, "elapsed_s": elapsed, "samples": samples,
        "idle": idle, "base": base, "last": last, "growth_kib": growth,
        "fds_grew": fds_grew, "x_grew": {k: v for k, v in x_grew.items() if v > 0},
        "pass": growth <= GROWTH_LIMIT_KIB and not fds_grew and not any(
            v > 0 for v in x_grew.values()),
    }


def write_chart(path, soak, workdir):
    data = os.path.join(workdir, "soak.dat")
    with open(data, "w") as f:
        for s in soak["samples"]:
            f.write(f"{s['actions']} {s['anon_kib'] / 1024:.3f} {s['fds']} "
                    f"{sum(s['x'].values())}\n")
    base = soak["base"]["anon_kib"] / 1024
    script = f"""
set terminal pngcairo size 1100,420 font "DejaVu Sans,11"
set output "{path}"
set title "Orlune under {soak['actions']} mixed menu actions (designs, sizes, About, dismissed)"
set xlabel "menu actions"
set ylabel "RssAnon (MiB)"
set y2label "file descriptors, X resources"
set ytics nomirror
set y2tics
set yrange [0:*]
set y2range [0:*]
set grid ytics
set key outside right top
set arrow from 0,{base + GROWTH_LIMIT_KIB / 1024:.3f} to {soak['actions']},{base + GROWTH_LIMIT_KIB / 1024:.3f} nohead dt 2 lc rgb "#d00000"
plot "{data}" using 1:2 with linespoints pt 7 ps 0.5 lw 2 title "RssAnon", \\
     "{data}" using 1:3 axes x1y2 with lines lw 2 title "file descriptors", \\
     "{data}" using 1:4 axes x1y2 with lines lw 2 title "X resources", \\
     NaN with lines dt 2 lc rgb "#d00000" title "goal: after 100 + 0.5 MiB"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def report_lines(soak, chart_name):
    lines = []
    add = lines.append
    s = soak
    add(f"## Memory over many menu actions")
    add("")
    add(f"One clock, {s['actions']} menu actions driven with xdotool as a user would (right "
        "click on the dial, keys in the menu) in the order: gold, small, square, medium, About "
        "opened and closed with Escape, two-layer, large, menu dismissed; sampled every "
        f"{SAMPLE_EVERY} actions. RssAnon and file descriptors from /proc, X resources "
        f"(windows, pixmaps, GCs, pictures, fonts, cursors) from xrestop. The run took "
        f"{s['elapsed_s'] / 60:.1f} min (`SOAK={s['length']}`; `make bench SOAK=long` runs "
        f"{LENGTHS['long']}).")
    add("")
    add(f"![Soak]({chart_name})")
    add("")
    add("| after actions | RssAnon (KiB) | file descriptors | X resources |")
    add("|---:|---:|---:|---|")
    shown = [x for x in s["samples"] if x["actions"] in (0, SAMPLE_EVERY)
             or x["actions"] % (s["actions"] // 10) == 0]
    for x in shown:
        add(f"| {x['actions']} | {x['anon_kib']} | {x['fds']} | "
            + ", ".join(f"{k} {v}" for k, v in sorted(x["x"].items())) + " |")
    idle = s["idle"]
    add(f"| 10 s idle after | {idle['anon_kib']} | {idle['fds']} | "
        + ", ".join(f"{k} {v}" for k, v in sorted(idle["x"].items())) + " |")
    add("")
    verdict = "PASS" if s["pass"] else "MISS"
    add(f"Goal: RssAnon after {s['actions']} actions within {GROWTH_LIMIT_KIB} KiB of RssAnon "
        f"after the first {SAMPLE_EVERY}, file descriptors and X resources never above their "
        f"count then. Measured: {s['growth_kib']:+d} KiB, file descriptors "
        f"{'grew' if s['fds_grew'] else 'never grew'}, X resources "
        + (", ".join(f"{k} +{v}" for k, v in s["x_grew"].items()) if s["x_grew"]
           else "never grew") + f": **{verdict}**.")
    add("")
    return lines


if __name__ == "__main__":
    # Alone: bench/soak.py path/to/orlune [short|long] [--out DIR]
    import argparse
    import sys

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import run_bench

    parser = argparse.ArgumentParser(description="Soak of Orlune's context menu")
    parser.add_argument("orlune")
    parser.add_argument("length", nargs="?", default="short", choices=sorted(LENGTHS))
    parser.add_argument("--actions", type=int, help="this many actions instead")
    parser.add_argument("--only", help="comma-separated actions of the cycle to keep")
    args = parser.parse_args()
    xvfb = run_bench.Xvfb()
    try:
        result = run_soak(os.path.abspath(args.orlune), xvfb.display, args.length,
                          lambda display, home: run_bench.clock_env(display, home, {}),
                          run_bench.log, args.actions,
                          args.only.split(",") if args.only else None)
    finally:
        xvfb.close()
    print("\n".join(report_lines(result, "soak.png")))
