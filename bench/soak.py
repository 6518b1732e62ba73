#!/usr/bin/python3
"""Soak of Orlune's context menu: many mixed menu actions driven with xdotool as a user would,
with the clock's memory, file descriptors and X resources sampled along the way; and a clock
left idle for a long time, sampled once a minute.

Used by run_bench.py in the bench's private Xvfb. Alone (its own Xvfb, a fresh HOME, set up by
bench_setup.py as the bench sets them up):
  bench/soak.py path/to/orlune [--length short|long]   writes docs/soak-<length>.md and .png
  bench/soak.py path/to/orlune --idle-minutes N        writes docs/idle.md and .png
Both rewrite their report with every sample, so a run cut short still leaves what it measured.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import bench_setup

# Actions in the order they repeat: every design, every size, the About window opened and
# closed, and a menu dismissed. Keys go to the open menu; Up from the top wraps to the bottom:
# Exit is one Up, About two, the size submenu three. Ten actions, so that every sample (one
# each SAMPLE_EVERY) finds the clock in the same state: the dial's pictures and window buffer
# differ by size, by some 500 KiB between medium and large.
CYCLE = [
    ("gold", ["Down", "Return"]),
    ("small", ["Up", "Up", "Up", "Right", "Return"]),
    ("square", ["Down", "Down", "Return"]),
    ("medium", ["Up", "Up", "Up", "Right", "Down", "Return"]),
    ("about", ["Up", "Up", "Return"]),
    ("two-layer", ["Down", "Down", "Down", "Return"]),
    ("large", ["Up", "Up", "Up", "Right", "Down", "Down", "Return"]),
    ("dismiss", ["Escape"]),
    ("about", ["Up", "Up", "Return"]),
    ("dismiss", ["Escape"]),
]

LENGTHS = {"short": 1000, "long": 10000}
SAMPLE_EVERY = 100
# Generous: on a loaded machine a menu or the About window can take seconds to come and go.
WAIT_S = 30.0
# The goal: memory after all actions within this of memory after the first SAMPLE_EVERY.
GROWTH_LIMIT_KIB = 512


# Idle: one sample a minute keeps the sampling itself out of the clock's way.
IDLE_SAMPLE_S = 60.0
# Idle memory counts as flat when it ends within this of its value after IDLE_SETTLED_MIN
# minutes (16 pages).
IDLE_LIMIT_KIB = 64
IDLE_SETTLED_MIN = 10
# A menu action that times out is recorded and the menus are closed with Escape; more than this
# many in a row means the clock no longer answers, and the run ends with what it has.
MAX_TIMEOUTS_IN_A_ROW = 3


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


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_anon_kib(pid):
    return status_kib(pid, "RssAnon")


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


def start_clock(orlune, display, env_for, under=()):
    """Starts the clock, under a wrapper such as heaptrack when `under` names one."""
    home = tempfile.mkdtemp(prefix="orlune-soak-")
    env = env_for(display, home)
    proc = subprocess.Popen([*under, orlune], env=env, cwd=home, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return proc, home


def clock_pid(proc, orlune):
    """The clock's own process: `proc` itself, or under a wrapper the descendant that runs it."""
    name = os.path.basename(orlune)[:15]
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        comm_end = f.read()
                except OSError:
                    continue
                comm = comm_end[comm_end.index("(") + 1:comm_end.rindex(")")]
                ppid = int(comm_end[comm_end.rindex(")") + 2:].split()[1])
                parents[int(entry)] = (ppid, comm)
        for pid, (ppid, comm) in parents.items():
            if comm != name:
                continue
            up = pid
            while up in parents and up != proc.pid:
                up = parents[up][0]
            if up == proc.pid:
                return pid
        time.sleep(0.05)
    raise SoakFailed("the clock did not start under its wrapper")


def stop_clock(proc, home, pid=None):
    if proc is not None and proc.poll() is None:
        # Under a wrapper the clock is ended itself, so the wrapper can finish its work.
        try:
            os.kill(pid or proc.pid, 15)
        except ProcessLookupError:
            pass
        try:
            proc.wait(120 if pid and pid != proc.pid else 5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    shutil.rmtree(home, ignore_errors=True)


def run_soak(orlune, display, length, env_for, log, actions=None, only=None, on_sample=None,
             under=(), sample_every=SAMPLE_EVERY):
    """Runs LENGTHS[length] actions (or `actions`); `only` keeps the named actions of the cycle,
    for finding which of them costs memory. `on_sample(summary)` is called after every sample
    (one each `sample_every` actions) with what has been measured so far; `under` runs the clock
    under a wrapper (heaptrack). A run that has to stop early (the clock ended, or no longer
    answers) returns what it measured, with the reason in "stopped"."""
    actions = actions or LENGTHS[length]
    cycle = [a for a in CYCLE if only is None or a[0] in only]
    proc, home = start_clock(orlune, display, env_for, under)
    pid = None
    try:
        pid = clock_pid(proc, orlune) if under else proc.pid
        wait_for(lambda: windows(display, pid), "the clock's window")
        clock = windows(display, pid)[0]
        time.sleep(1.0)
        samples, timeouts = [], []
        began = time.monotonic()

        def sample(done):
            samples.append({"actions": done, "anon_kib": rss_anon_kib(pid),
                            "fds": fd_count(pid), "x": x_resources(display),
                            "minutes": (time.monotonic() - began) / 60})

        def only_clock():
            return len(windows(display, pid)) == 1

        def act(name, keys, done):
            x, y, width, height = place
            xdotool(display, "mousemove", str(x + width // 2), str(y + height // 2), "click", "3")
            wait_for(lambda: len(windows(display, pid)) > 1, f"the menu ({name}, {done})")
            xdotool(display, "key", "--delay", "4", *keys)
            if name == "about":
                # The menu closes and the About window opens; Escape closes it.
                wait_for(lambda: len(windows(display, pid)) == 2, "the About window")
                time.sleep(0.02)
                xdotool(display, "key", "Escape")
            wait_for(only_clock, f"only the clock ({name})")

        sample(0)
        place = geometry(display, clock)
        stopped = None
        done = 0
        in_a_row = 0
        for done in range(1, actions + 1):
            name, keys = cycle[(done - 1) % len(cycle)]
            try:
                act(name, keys, done)
                in_a_row = 0
            except KeyboardInterrupt:
                stopped = f"stopped by hand at action {done}"
                break
            except SoakFailed as e:
                # A loaded machine can hold a menu up past the wait: note it, close whatever
                # is open and go on rather than lose the run.
                if proc.poll() is not None:
                    stopped = f"the clock ended with {proc.returncode} at action {done}"
                    break
                timeouts.append({"action": done, "what": str(e)})
                log(f"soak: action {done}: {e}; closing the menus and going on")
                in_a_row += 1
                for _ in range(3):
                    xdotool(display, "key", "Escape")
                    time.sleep(0.5)
                    if only_clock():
                        break
                if in_a_row > MAX_TIMEOUTS_IN_A_ROW or not only_clock():
                    stopped = f"the clock stopped answering at action {done}"
                    break
            if proc.poll() is not None:
                stopped = f"the clock ended with {proc.returncode} at action {done}"
                break
            if name in ("small", "medium", "large"):
                place = geometry(display, clock)
            if done % sample_every == 0:
                sample(done)
                if done % 1000 == 0:
                    log(f"soak: {done} actions, RssAnon {samples[-1]['anon_kib']} KiB, "
                        f"{samples[-1]['fds']} fds, X {samples[-1]['x']}")
                if on_sample:
                    try:
                        on_sample(summarize(samples, None, done, time.monotonic() - began,
                                            length, timeouts, actions, "running", len(cycle),
                                            sample_every))
                    except (OSError, subprocess.SubprocessError) as e:
                        # A report that can't be written now must not end an hour's run.
                        log(f"soak: writing the samples so far: {e}")
        elapsed = time.monotonic() - began
        if stopped:
            log(f"soak: {stopped}")
            return summarize(samples, None, samples[-1]["actions"], elapsed, length, timeouts,
                             actions, stopped, len(cycle), sample_every)
        # Idle after the last action: what the clock keeps once the menus are done.
        time.sleep(10)
        idle = {"anon_kib": rss_anon_kib(pid), "fds": fd_count(pid),
                "x": x_resources(display)}
        return summarize(samples, idle, actions, elapsed, length, timeouts, None, None,
                         len(cycle), sample_every)
    finally:
        stop_clock(proc, home, pid)


def run_idle(orlune, display, minutes, env_for, log, on_sample=None):
    """One clock left alone for `minutes`, sampled every IDLE_SAMPLE_S."""
    proc, home = start_clock(orlune, display, env_for)
    try:
        wait_for(lambda: windows(display, proc.pid), "the clock's window")
        began = time.monotonic()
        samples = []
        while True:
            if proc.poll() is not None:
                log(f"idle: the clock ended with {proc.returncode}")
                break
            samples.append({"minutes": (time.monotonic() - began) / 60,
                            "anon_kib": rss_anon_kib(proc.pid),
                            "rss_kib": status_kib(proc.pid, "VmRSS"),
                            "fds": fd_count(proc.pid), "x": x_resources(display)})
            last = samples[-1]
            log(f"idle: {last['minutes']:.0f} min, RssAnon {last['anon_kib']} KiB, "
                f"RSS {last['rss_kib']} KiB, {last['fds']} fds, X {last['x']}")
            if on_sample:
                try:
                    on_sample(samples)
                except (OSError, subprocess.SubprocessError) as e:
                    log(f"idle: writing the samples so far: {e}")
            if last["minutes"] >= minutes - 1e-6:
                break
            next_at = began + len(samples) * IDLE_SAMPLE_S
            try:
                time.sleep(max(0.0, next_at - time.monotonic()))
            except KeyboardInterrupt:
                log("idle: stopped by hand")
                break
        return samples
    finally:
        stop_clock(proc, home)


def summarize(samples, idle, actions, elapsed, length, timeouts=(), planned=None, stopped=None,
              cycle_len=len(CYCLE), sample_every=SAMPLE_EVERY):
    """`stopped` says why a run ended before `planned` actions ("running" while it goes on).
    The goal compares with the sample after SAMPLE_EVERY actions however often samples come."""
    base = next((s for s in samples if s["actions"] == SAMPLE_EVERY), samples[0])
    last = samples[-1]
    # The first sample from SAMPLE_EVERY on with the clock in the state it ends in (same design,
    # size, menus closed): the dial's pictures differ by size, so this compares like with like.
    same = next((s for s in samples if s["actions"] >= SAMPLE_EVERY
                 and s["actions"] % cycle_len == last["actions"] % cycle_len), base)
    later = [s for s in samples if s["actions"] >= base["actions"]]
    growth = last["anon_kib"] - base["anon_kib"]
    fds_grew = max(s["fds"] for s in later) > base["fds"]
    x_grew = {k: max(s["x"].get(k, 0) for s in later) - base["x"].get(k, 0)
              for k in base["x"]}
    return {
        "length": length, "actions": actions, "planned": planned or actions,
        "elapsed_s": elapsed, "samples": samples, "timeouts": list(timeouts), "stopped": stopped,
        "idle": idle, "base": base, "last": last, "growth_kib": growth, "cycle_len": cycle_len,
        "sample_every": sample_every,
        "same": same, "same_growth_kib": last["anon_kib"] - same["anon_kib"],
        "fds_grew": fds_grew, "x_grew": {k: v for k, v in x_grew.items() if v > 0},
        "pass": stopped is None and growth <= GROWTH_LIMIT_KIB and not fds_grew and not any(
            v > 0 for v in x_grew.values()),
    }


def chart_preamble(path, title, xlabel, ylabel):
    """What both charts share: the picture, the axes (file descriptors and X resources on the
    right) and the legend."""
    return f"""
set terminal pngcairo size 1100,420 font "DejaVu Sans,11"
set output "{path}"
set title "{title}"
set xlabel "{xlabel}"
set ylabel "{ylabel}"
set y2label "file descriptors, X resources"
set ytics nomirror
set y2tics
set yrange [0:*]
set y2range [0:*]
set grid ytics
set key outside right top
"""


def write_chart(path, soak, workdir):
    data = os.path.join(workdir, "soak.dat")
    with open(data, "w") as f:
        for s in soak["samples"]:
            f.write(f"{s['actions']} {s['anon_kib'] / 1024:.3f} {s['fds']} "
                    f"{sum(s['x'].values())}\n")
    base = soak["base"]["anon_kib"] / 1024
    what = (f"menu actions, only {', '.join(soak['only'])}" if soak.get("only")
            else "mixed menu actions (designs, sizes, About, dismissed)")
    script = chart_preamble(path, f"Orlune under {soak['actions']} {what}", "menu actions",
                            "RssAnon (MiB)") + f"""set arrow from 0,{base + GROWTH_LIMIT_KIB / 1024:.3f} to {max(soak['actions'], 1)},{base + GROWTH_LIMIT_KIB / 1024:.3f} nohead dt 2 lc rgb "#d00000"
plot "{data}" using 1:2 with linespoints pt 7 ps 0.5 lw 2 title "RssAnon", \\
     "{data}" using 1:3 axes x1y2 with lines lw 2 title "file descriptors", \\
     "{data}" using 1:4 axes x1y2 with lines lw 2 title "X resources", \\
     NaN with lines dt 2 lc rgb "#d00000" title "goal: after 100 + 0.5 MiB"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def x_text(x):
    return ", ".join(f"{k} {v}" for k, v in sorted(x.items()))


def report_lines(soak, chart_name, long_report=None):
    """The soak's section of a report; `long_report` names the report of the long run, when it
    exists and this is not it."""
    lines = []
    add = lines.append
    s = soak
    add("## Memory over many menu actions")
    add("")
    order = ("of the cycle only " + ", ".join(s["only"]) + " (`--only`)" if s.get("only") else
             "in the order: gold, small, square, medium, About opened and closed with Escape, "
             "two-layer, large, menu dismissed, About again, menu dismissed again")
    add(f"One clock, {s['actions']} menu actions driven with xdotool as a user would (right "
        f"click on the dial, keys in the menu; dismiss: the menu opened and closed with Escape) "
        f"{order}; sampled "
        + (f"every {s['sample_every']} actions" if s["sample_every"] > 1 else "after every action")
        + ". RssAnon and file descriptors from /proc, X resources "
        f"(windows, pixmaps, GCs, pictures, fonts, cursors) from xrestop. The run took "
        f"{s['elapsed_s'] / 60:.1f} min ("
        + (f"`SOAK={s['length']}`; " if s["planned"] == LENGTHS[s["length"]] else "")
        + f"`make bench SOAK=long` or `make soak` runs {LENGTHS['long']}).")
    add("")
    if s["stopped"] == "running":
        add(f"**Still running**: {s['actions']} of {s['planned']} actions so far.")
        add("")
    elif s["stopped"]:
        add(f"**Cut short**: {s['stopped']}, after {s['actions']} of {s['planned']} actions.")
        add("")
    if long_report:
        add(f"The {LENGTHS['long']}-action run: [{long_report}]({long_report}).")
        add("")
    add(f"![Soak]({chart_name})")
    add("")
    add("| after actions | RssAnon (KiB) | file descriptors | X resources |")
    add("|---:|---:|---:|---|")
    step = max(SAMPLE_EVERY, s["planned"] // 10)
    shown = [x for x in s["samples"] if x["actions"] in (0, SAMPLE_EVERY)
             or x["actions"] % step == 0 or x is s["last"]]
    for x in shown:
        add(f"| {x['actions']} | {x['anon_kib']} | {x['fds']} | {x_text(x['x'])} |")
    idle = s["idle"]
    if idle:
        add(f"| 10 s idle after | {idle['anon_kib']} | {idle['fds']} | {x_text(idle['x'])} |")
    add("")
    if s["timeouts"]:
        add(f"{len(s['timeouts'])} actions timed out after {WAIT_S:.0f} s (the menus were closed "
            "with Escape and the run went on): "
            + "; ".join(f"{t['action']}: {t['what']}" for t in s["timeouts"][:10])
            + (" …" if len(s["timeouts"]) > 10 else "") + ".")
        add("")
    verdict = "PASS" if s["pass"] else ("not finished" if s["stopped"] else "MISS")
    add(f"Goal: RssAnon after {s['planned']} actions within {GROWTH_LIMIT_KIB} KiB of RssAnon "
        f"after the first {SAMPLE_EVERY}, file descriptors and X resources never above their "
        f"count then. Measured after {s['actions']}: {s['growth_kib']:+d} KiB, file descriptors "
        f"{'grew' if s['fds_grew'] else 'never grew'}, X resources "
        + (", ".join(f"{k} +{v}" for k, v in s["x_grew"].items()) if s["x_grew"]
           else "never grew") + f": **{verdict}**.")
    add("")
    if s["same"] is not s["last"] and s["same"] is not s["base"]:
        add(f"The clock after action {s['same']['actions']} was in the state it ends in (same "
            f"design and size, menus closed); from there to action {s['actions']} RssAnon "
            f"changed by {s['same_growth_kib']:+d} KiB.")
        add("")
    return lines


def all_samples_lines(soak):
    lines = ["### Every sample", "",
             "| after actions | minutes | RssAnon (KiB) | change from 100 (KiB) | file descriptors "
             "| X resources |", "|---:|---:|---:|---:|---:|---|"]
    base = soak["base"]["anon_kib"]
    for x in soak["samples"]:
        lines.append(f"| {x['actions']} | {x.get('minutes', 0):.1f} | {x['anon_kib']} | "
                     f"{x['anon_kib'] - base:+d} | {x['fds']} | {x_text(x['x'])} |")
    lines.append("")
    return lines


def idle_summary(samples):
    # From IDLE_SETTLED_MIN on: in the first minutes the clock still loads and lays out what it
    # needs only once (fonts, time zone, the first tick's buffers).
    base = next((s for s in samples if s["minutes"] >= IDLE_SETTLED_MIN - 1e-6), samples[0])
    first = next((s for s in samples if s["minutes"] >= 1.0 - 1e-6), samples[0])
    last = samples[-1]
    later = [s for s in samples if s["minutes"] >= base["minutes"]]
    x_grew = {k: max(s["x"].get(k, 0) for s in later) - base["x"].get(k, 0) for k in base["x"]}
    # Least-squares slope of RssAnon over the settled part, per hour.
    slope = 0.0
    if len(later) > 1:
        mean_t = sum(s["minutes"] for s in later) / len(later)
        mean_m = sum(s["anon_kib"] for s in later) / len(later)
        var = sum((s["minutes"] - mean_t) ** 2 for s in later)
        if var:
            slope = 60 * sum((s["minutes"] - mean_t) * (s["anon_kib"] - mean_m)
                             for s in later) / var
    return {"base": base, "first": first, "last": last,
            "growth_kib": last["anon_kib"] - base["anon_kib"],
            "from_first_kib": last["anon_kib"] - first["anon_kib"],
            "rss_growth_kib": last["rss_kib"] - base["rss_kib"], "slope_kib_h": slope,
            "min_anon_kib": min(s["anon_kib"] for s in later),
            "max_anon_kib": max(s["anon_kib"] for s in later),
            "fds_grew": max(s["fds"] for s in later) > base["fds"],
            "x_grew": {k: v for k, v in x_grew.items() if v > 0}}


def write_idle_chart(path, samples, workdir):
    data = os.path.join(workdir, "idle.dat")
    with open(data, "w") as f:
        for s in samples:
            f.write(f"{s['minutes']:.2f} {s['anon_kib'] / 1024:.3f} {s['rss_kib'] / 1024:.3f} "
                    f"{s['fds']} {sum(s['x'].values())}\n")
    script = chart_preamble(path, "Orlune left idle, sampled once a minute", "minutes",
                            "MiB") + f"""plot "{data}" using 1:2 with linespoints pt 7 ps 0.5 lw 2 title "RssAnon", \\
     "{data}" using 1:3 with lines lw 2 title "RSS", \\
     "{data}" using 1:4 axes x1y2 with lines lw 2 title "file descriptors", \\
     "{data}" using 1:5 axes x1y2 with lines lw 2 title "X resources"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def idle_report_lines(samples, minutes, chart_name, finished):
    s = idle_summary(samples)
    lines = []
    add = lines.append
    add("# Orlune idle over hours")
    add("")
    add(f"One clock left alone in its own Xvfb with a fresh HOME, ticking, sampled every "
        f"{IDLE_SAMPLE_S:.0f} s: RssAnon, RSS and file descriptors from /proc, the clock's X "
        f"resources from xrestop. `bench/soak.py path/to/orlune --idle-minutes {minutes}` "
        f"(`make idle`).")
    add("")
    if not finished:
        add(f"**Not finished**: {s['last']['minutes']:.0f} of {minutes} minutes so far.")
        add("")
    add(f"![Idle]({chart_name})")
    add("")
    verdict = "flat" if (abs(s["growth_kib"]) <= IDLE_LIMIT_KIB and not s["fds_grew"]
                         and not s["x_grew"]) else "GREW"
    add(f"From minute {s['base']['minutes']:.0f} to minute {s['last']['minutes']:.0f}: RssAnon "
        f"{s['base']['anon_kib']} → {s['last']['anon_kib']} KiB ({s['growth_kib']:+d} KiB; "
        f"between {s['min_anon_kib']} and {s['max_anon_kib']}; least-squares trend "
        f"{s['slope_kib_h']:+.0f} KiB an hour), RSS {s['base']['rss_kib']} → "
        f"{s['last']['rss_kib']} KiB ({s['rss_growth_kib']:+d}), file descriptors "
        f"{'grew' if s['fds_grew'] else 'never above ' + str(s['base']['fds'])}, X resources "
        + (", ".join(f"{k} +{v}" for k, v in s["x_grew"].items()) if s["x_grew"]
           else "never above " + x_text(s["base"]["x"]))
        + f". Flat means RssAnon ends within {IDLE_LIMIT_KIB} KiB of minute "
        f"{IDLE_SETTLED_MIN}'s and file descriptors and X resources never rise: **{verdict}**. "
        f"Counted from minute {s['first']['minutes']:.0f}, while the clock still settles, "
        f"RssAnon changed by {s['from_first_kib']:+d} KiB.")
    add("")
    add("| minute | RssAnon (KiB) | RSS (KiB) | file descriptors | X resources |")
    add("|---:|---:|---:|---:|---|")
    for x in samples:
        add(f"| {x['minutes']:.0f} | {x['anon_kib']} | {x['rss_kib']} | {x['fds']} | "
            f"{x_text(x['x'])} |")
    add("")
    return lines


def write_file(path, lines):
    # Written aside and renamed, so a reader (or a run cut off) never sees half a report.
    with open(path + ".tmp", "w") as f:
        f.write("\n".join(lines))
    os.replace(path + ".tmp", path)


NOTES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "soak_notes.md")
END_KEYS = ("length", "actions", "planned", "elapsed_s", "timeouts", "stopped", "idle",
            "cycle_len", "sample_every", "only")


def write_soak_report(report, chart, result, workdir, final):
    if final or result["actions"] % 1000 == 0:
        write_chart(chart, result, workdir)
    header = [f"# Orlune soak: {result['planned']} menu actions", ""]
    notes = []
    if os.path.exists(NOTES):
        # Where the memory went in earlier runs, and what was done about it.
        with open(NOTES) as f:
            notes = ["#" + line if line.startswith("#") else line
                     for line in f.read().rstrip("\n").split("\n")] + [""]
    write_file(report, header + report_lines(result, os.path.basename(chart))[2:] + notes
               + all_samples_lines(result))


def read_samples(path):
    """A run's result again from its samples log; a log without its closing line is taken as a
    run cut short after its last sample."""
    samples, end = [], None
    with open(path) as f:
        for line in f:
            record = json.loads(line)
            if "end" in record:
                end = record["end"]
            else:
                samples.append(record)
    last = samples[-1]
    end = end or {"length": "long", "actions": last["actions"], "planned": LENGTHS["long"],
                  "elapsed_s": last["minutes"] * 60, "timeouts": [], "idle": None,
                  "stopped": f"the run ended after {last['actions']} actions without closing "
                             "its samples log", "cycle_len": len(CYCLE)}
    result = summarize(samples, end["idle"], end["actions"], end["elapsed_s"], end["length"],
                       end["timeouts"], end["planned"], end["stopped"], end["cycle_len"],
                       end.get("sample_every", SAMPLE_EVERY))
    result["only"] = end.get("only")
    return result


def main():
    import argparse
    import sys

    parser = argparse.ArgumentParser(description="Soak of Orlune's context menu, or a long idle")
    parser.add_argument("orlune")
    parser.add_argument("length_arg", nargs="?", choices=sorted(LENGTHS), metavar="length",
                        help="short or long (same as --length)")
    parser.add_argument("--length", choices=sorted(LENGTHS), help="short (the default) or long")
    parser.add_argument("--actions", type=int, help="this many actions instead")
    parser.add_argument("--only", help="comma-separated actions of the cycle to keep")
    parser.add_argument("--sample-every", type=int, default=SAMPLE_EVERY, metavar="N",
                        help=f"sample every N actions (default {SAMPLE_EVERY}); 1 for the curve "
                        "of single actions")
    parser.add_argument("--name", help="base name of the report, chart and samples log in --out "
                        "(default soak-<length>, or soak-custom with --actions, --only, --under)")
    parser.add_argument("--from-samples", metavar="FILE",
                        help="write the report and chart again from a run's .jsonl samples")
    parser.add_argument("--under", help="run the clock under this command, e.g. heaptrack")
    parser.add_argument("--idle-minutes", type=int,
                        help="leave one clock idle this long instead, sampled once a minute")
    parser.add_argument("--out", default=os.path.join(bench_setup.REPO, "docs"),
                        help="folder for the report and chart (default docs/)")
    args = parser.parse_args()
    # Stopped by hand (Ctrl-C, or kill from a script that started it in the background), a run
    # still writes its report with what it measured.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    length = args.length or args.length_arg or "short"
    orlune = os.path.abspath(args.orlune)
    if not args.from_samples and not os.access(orlune, os.X_OK):
        sys.exit(f"not an executable: {orlune}")
    bench_setup.install_missing(["xvfb", "xdotool", "xrestop", "gnuplot-nox"])
    os.makedirs(args.out, exist_ok=True)
    env_for = lambda display, home: bench_setup.clock_env(display, home, {})  # noqa: E731
    workdir = tempfile.mkdtemp(prefix="orlune-soak-charts-")
    # Writing a report again from a samples log needs no X server.
    xvfb = None if args.from_samples else bench_setup.Xvfb()
    if xvfb:
        bench_setup.log(f"Xvfb on {xvfb.display}")
    try:
        if args.idle_minutes or (args.from_samples
                                 and os.path.basename(args.from_samples).startswith("idle")):
            name = "idle"
            report, chart = (os.path.join(args.out, name + ext) for ext in (".md", ".png"))

            samples_log = os.path.join(args.out, name + ".jsonl")

            def write_idle(samples, finished=False, minutes=args.idle_minutes):
                if finished or len(samples) % 10 == 1:
                    write_idle_chart(chart, samples, workdir)
                write_file(report, idle_report_lines(samples, minutes,
                                                     os.path.basename(chart), finished))

            if args.from_samples:
                with open(args.from_samples) as f:
                    records = [json.loads(line) for line in f]
                samples = [r for r in records if "end" not in r]
                minutes = next((r["end"]["minutes"] for r in records if "end" in r),
                               round(samples[-1]["minutes"]))
                write_idle_chart(chart, samples, workdir)
                write_idle(samples, samples[-1]["minutes"] >= minutes - 1e-6, minutes)
                bench_setup.log(f"Wrote {report} and {chart}")
                return
            if os.path.exists(samples_log):
                os.remove(samples_log)

            def sampled(samples):
                with open(samples_log, "a") as f:
                    f.write(json.dumps(samples[-1]) + "\n")
                write_idle(samples)

            samples = run_idle(orlune, xvfb.display, args.idle_minutes, env_for,
                               bench_setup.log, sampled)
            with open(samples_log, "a") as f:
                f.write(json.dumps({"end": {"minutes": args.idle_minutes}}) + "\n")
            write_idle(samples, samples[-1]["minutes"] >= args.idle_minutes - 1e-6)
        else:
            name = args.name or (f"soak-{length}" if not (args.actions or args.only or args.under)
                                 else "soak-custom")
            if args.from_samples:
                name = os.path.basename(args.from_samples).rsplit(".", 1)[0]
            report, chart = (os.path.join(args.out, name + ext) for ext in (".md", ".png"))
            samples_log = os.path.join(args.out, name + ".jsonl")

            logged = []

            def write_soak(result, final=False):
                result["only"] = args.only.split(",") if args.only else None
                # The samples as they come, one JSON line each, beside the report.
                with open(samples_log, "a") as f:
                    for x in result["samples"][len(logged):]:
                        f.write(json.dumps(x) + "\n")
                        logged.append(x)
                    if final:
                        f.write(json.dumps({"end": {k: result[k] for k in END_KEYS}}) + "\n")
                write_soak_report(report, chart, result, workdir, final)

            if args.from_samples:
                result = read_samples(args.from_samples)
                write_soak_report(report, chart, result, workdir, True)
                bench_setup.log(f"Wrote {report} and {chart}")
                return
            if os.path.exists(samples_log):
                os.remove(samples_log)
            try:
                result = run_soak(orlune, xvfb.display, length, env_for, bench_setup.log,
                                  args.actions, args.only.split(",") if args.only else None,
                                  write_soak, args.under.split() if args.under else (),
                                  args.sample_every)
            except SoakFailed as e:
                sys.exit(f"soak: {e}")
            write_soak(result, final=True)
            bench_setup.log("\n".join(report_lines(result, os.path.basename(chart))))
        bench_setup.log(f"Wrote {report} and {chart}")
    finally:
        if xvfb:
            xvfb.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
