#!/usr/bin/python3
"""Measures Orlune against other desktop clocks in one private Xvfb and writes the results.

Usage: bench/run_bench.py path/to/orlune [--runs N] [--tick-seconds S] [--out DIR]

Every clock is started on its own, one after another, in the same X server; each round starts
every clock once, so slow drifts of the machine spread over all of them. For each start it
measures, from outside and with public tools only (/proc, Xvfb, xdotool):
  - wall time from exec until the clock's window is mapped,
  - CPU time (utime+stime) used by then,
  - CPU time per minute while ticking, over a measured interval,
  - RSS, anonymous memory and threads 10 s after mapping,
and for Orlune, in a start of its own with its paint log on, the wall-clock phase of every paint.
Writes DIR/benchmarks.md and DIR/benchmarks.png (DIR defaults to the repository's docs/).
"""

import argparse
import datetime
import math
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import compose_report
import soak
import tick_load
import tick_profile
from bench_setup import REPO, Xvfb, clock_env, install_missing, log

CLK_TCK = os.sysconf("SC_CLK_TCK")

PACKAGES = ["xvfb", "xdotool", "x11-utils", "x11-apps", "qtbase5-examples", "buici-clock",
            "gnuplot-nox", "strace", "xrestop", "stress-ng"]

# When the interval for CPU per minute starts, after mapping: the first second still settles
# (first ticks, lazy loading), which belongs to start-up rather than to ticking.
TICK_START_S = 2.0
MEMORY_AT_S = 10.0
MAP_TIMEOUT_S = 20.0
POLL_PAUSE_S = 0.005

# Paint-timing target: every paint at most this long after the wall clock's second begins.
PAINT_LATE_MS = 30

PAINT_LINE = re.compile(r"^orlune\.paint: (\d+)\s*$")

REFERENCE = "shapedclock"


# ---------------------------------------------------------------------------------------------
# Set-up


def package_file(package, suffix):
    listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True,
                             check=True).stdout.split()
    for path in listing:
        if path.endswith(suffix) and os.access(path, os.X_OK) and os.path.isfile(path):
            return path
    sys.exit(f"{package} has no {suffix}")


def package_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                         text=True).stdout
    return out or "?"


# ---------------------------------------------------------------------------------------------
# Reading /proc


def cpu_ticks(pid):
    """utime+stime of the whole process, threads that have ended included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # fields 14 and 15 of proc(5)


def cpu_ns(pid):
    """Time on CPU of the live threads in ns (schedstat), finer than the 10 ms of utime+stime."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total


def context_switches(pid):
    """Voluntary and involuntary context switches of the live threads: every time one of them
    went to sleep or was put off the CPU."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def status_kib(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon", "RssFile", "Threads"):
                values[key] = int(value.split()[0])
    return values


def gl_mapped(pid):
    """Whether a GL driver is loaded: Qt's GL integration plugin or Mesa's driver. (libGL itself
    is linked by Qt Gui and is mapped in every Qt program.)"""
    with open(f"/proc/{pid}/maps") as f:
        return any(re.search(r"xcbglintegrations/|_dri\.so|libGLX_mesa|libgallium", line)
                   for line in f)


def mapped_libraries(pid):
    with open(f"/proc/{pid}/maps") as f:
        return len({line.split()[-1] for line in f if ".so" in line.split()[-1]})


# ---------------------------------------------------------------------------------------------
# One start of one clock


class ClockDied(Exception):
    pass


def sleep_until(deadline, proc):
    while True:
        if proc.poll() is not None:
            raise ClockDied(f"exited with {proc.returncode}")
        left = deadline - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(left, 0.5))


def find_window(search, display):
    out = subprocess.run(["xdotool", "search", "--onlyvisible"] + search,
                         env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True).stdout
    return out.split()


def measure(clock, xvfb, tick_seconds):
    home = tempfile.mkdtemp(prefix=f"orlune-bench-{clock['name']}-")
    log_path = os.path.join(home, "stderr.log")
    try:
        env = clock_env(xvfb.display, home, clock.get("env", {}))
        with open(log_path, "w") as stderr:
            started = time.monotonic()
            proc = subprocess.Popen(clock["argv"], env=env, cwd=home,
                                    stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            return watch(clock, proc, xvfb, started, tick_seconds, log_path)
        finally:
            stop(proc)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def watch(clock, proc, xvfb, started, tick_seconds, log_path):
    pid = proc.pid
    search = [a.replace("{pid}", str(pid)) for a in clock["search"]]
    while True:
        if proc.poll() is not None:
            raise ClockDied(f"exited with {proc.returncode} before mapping a window")
        # The window was mapped at latest when this search answered: take the time and the CPU
        # at once, so the clock's own work after mapping is kept out as far as possible.
        found = find_window(search, xvfb.display)
        if found:
            mapped = time.monotonic()
            startup_ticks = cpu_ticks(pid)
            break
        if time.monotonic() - started > MAP_TIMEOUT_S:
            raise ClockDied("no window mapped")
        time.sleep(POLL_PAUSE_S)

    sleep_until(mapped + TICK_START_S, proc)
    t0, ticks0, ns0 = time.monotonic(), cpu_ticks(pid), cpu_ns(pid)
    xticks0, xns0 = cpu_ticks(xvfb.proc.pid), cpu_ns(xvfb.proc.pid)
    csw0, xcsw0 = context_switches(pid), context_switches(xvfb.proc.pid)

    sleep_until(mapped + MEMORY_AT_S, proc)
    memory = status_kib(pid)
    gl = gl_mapped(pid)
    libraries = mapped_libraries(pid)

    sleep_until(t0 + tick_seconds, proc)
    t1, ticks1, ns1 = time.monotonic(), cpu_ticks(pid), cpu_ns(pid)
    xticks1, xns1 = cpu_ticks(xvfb.proc.pid), cpu_ns(xvfb.proc.pid)
    csw1, xcsw1 = context_switches(pid), context_switches(xvfb.proc.pid)
    per_minute = 60.0 / (t1 - t0)

    result = {
        "map_ms": (mapped - started) * 1000,
        "startup_cpu_ms": startup_ticks * 1000 / CLK_TCK,
        "cpu_min_ms": (ticks1 - ticks0) * 1000 / CLK_TCK * per_minute,
        "cpu_min_fine_ms": (ns1 - ns0) / 1e6 * per_minute,
        "xvfb_cpu_min_ms": (xns1 - xns0) / 1e6 * per_minute,
        "xvfb_ticks_min_ms": (xticks1 - xticks0) * 1000 / CLK_TCK * per_minute,
        "both_cpu_min_ms": ((ns1 - ns0) + (xns1 - xns0)) / 1e6 * per_minute,
        "csw_min": (csw1 - csw0) * per_minute,
        "xvfb_csw_min": (xcsw1 - xcsw0) * per_minute,
        "rss_kib": memory["VmRSS"],
        "anon_kib": memory["RssAnon"],
        "file_kib": memory["RssFile"],
        "threads": memory["Threads"],
        "gl": gl,
        "libraries": libraries,
    }
    if clock.get("paint_log"):
        stop(proc)
        with open(log_path) as f:
            result["paints"] = [int(m.group(1)) for m in map(PAINT_LINE.match, f) if m]
    return result


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# ---------------------------------------------------------------------------------------------
# Paint timing


def paint_timing(runs):
    """Phases of the ticking paints and seconds skipped or painted twice, over all runs.

    The first paint of a run is the one made when the window is shown, at whatever moment the
    program started; the ticking paints are the ones after it. A second is skipped when no paint
    falls in it between the first and the last paint, doubled for each paint beyond one in it.
    """
    phases, skipped, doubled, late = [], [], [], []
    for paints in runs:
        seconds = [ms // 1000 for ms in paints]
        for ms in paints[1:]:
            phases.append(ms % 1000)
            if ms % 1000 > PAINT_LATE_MS:
                late.append(ms)
        counts = {}
        for s in seconds:
            counts[s] = counts.get(s, 0) + 1
        if seconds:
            skipped += [s for s in range(seconds[0], seconds[-1] + 1) if s not in counts]
        doubled += [s for s, n in counts.items() if n > 1 for _ in range(n - 1)]
    return {"phases": phases, "skipped": skipped, "doubled": doubled, "late": late,
            "paints": sum(len(p) for p in runs)}


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(1, math.ceil(fraction * len(ordered))) - 1]


# ---------------------------------------------------------------------------------------------
# Report


def machine_description():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    try:
        with open("/etc/debian_version") as f:
            debian = f.read().strip()
    except OSError:
        debian = "?"
    return {
        "cpu": model,
        "cores": os.cpu_count(),
        "memory": f"{mem_kib / 1024 / 1024:.1f} GiB",
        "debian": debian,
        "kernel": platform.release(),
        "qt": package_version("libqt5core5a"),
        "xvfb": package_version("xvfb"),
        "date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
    }


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def fmt(value, digits=0):
    return f"{value:.{digits}f}"


def write_chart(path, clocks, medians, targets, workdir):
    metrics = [("RSS", "rss_kib"), ("anonymous", "anon_kib"), ("start-up CPU", "startup_cpu_ms"),
               ("CPU per minute", "cpu_min_fine_ms")]
    ref = medians[REFERENCE]
    n = len(clocks)
    width = 0.8 / n
    data = os.path.join(workdir, "ratios.dat")
    top = 1.0
    with open(data, "w") as f:
        for m, (_, key) in enumerate(metrics):
            for i, clock in enumerate(clocks):
                ratio = medians[clock["name"]][key] / ref[key] if ref[key] else float("nan")
                top = max(top, ratio) if ratio == ratio else top
                x = m - 0.4 + width * (i + 0.5)
                f.write(f"{x:.4f} {ratio:.4f} {i + 1} \"{ratio:.2f}\"\n")
    # Orlune's targets as short red lines across its bar.
    marks = []
    orlune_index = [c["name"] for c in clocks].index("orlune")
    for m, (_, key) in enumerate(metrics):
        limit = next(t["limit"] for t in targets if t.get("key") == key)
        x = m - 0.4 + width * (orlune_index + 0.5)
        marks.append(f"set arrow from {x - width / 2:.4f},{limit:.4f} to {x + width / 2:.4f},"
                     f"{limit:.4f} nohead lw 3 lc rgb \"#d00000\" front")
    xtics = ", ".join(f'"{label}" {m}' for m, (label, _) in enumerate(metrics))
    keys = ", ".join(f'NaN with boxes lc {i + 1} title "{clock["name"]}"'
                     for i, clock in enumerate(clocks))
    marks = "\n".join(marks)
    script = f"""
set terminal pngcairo size 1100,560 font "DejaVu Sans,11"
set output "{path}"
set title "Desktop clocks as ratios to Qt's shapedclock example (medians; lower is better)"
set ylabel "ratio to shapedclock"
set xrange [-0.5:{len(metrics) - 0.5}]
set yrange [0:{top * 1.12:.3f}]
set xtics ({xtics}) scale 0
set grid ytics
set key outside right top
set style fill solid 0.85 border -1
set boxwidth {width * 0.92}
set arrow from -0.5,1 to {len(metrics) - 0.5},1 nohead dt 2 lc rgb "#444444"
{marks}
plot "{data}" using 1:2:3 with boxes lc variable notitle, \\
     "{data}" using 1:2:4 with labels offset 0,0.7 font ",8" notitle, \\
     {keys}, \\
     NaN with lines lw 3 lc rgb "#d00000" title "Orlune's target"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def write_report(path, chart_name, machine, clocks, results, medians, timing, targets, args,
                 load_before, load_after, elapsed, extra_sections, loaded_lines=()):
    ref = medians[REFERENCE]
    lines = []
    add = lines.append
    add("# Benchmarks")
    add("")
    add("Orlune beside other desktop clocks, each started on its own in one private Xvfb "
        f"(1280×800×24), {args.runs} starts per clock, medians shown. Made by "
        "`make bench` (bench/run_bench.py); see bench/README.md for what is measured and how.")
    add("")
    add("## Machine")
    add("")
    add(f"- CPU: {machine['cpu']}, {machine['cores']} cores")
    add(f"- Memory: {machine['memory']}")
    add(f"- Debian {machine['debian']}, kernel {machine['kernel']}")
    add(f"- Qt {machine['qt']}, Xvfb {machine['xvfb']}")
    add(f"- Date: {machine['date']}; load average {load_before} before, {load_after} after; "
        f"the run took {elapsed / 60:.1f} min")
    add("")
    add("## Results")
    add("")
    add("| clock | version | mapped after (ms) | start-up CPU (ms) | CPU per minute (ms) | "
        "CPU per minute, utime+stime (ms) | RSS (MiB) | anonymous (MiB) | threads | "
        "GL driver loaded | Xvfb CPU per minute (ms) | clock + Xvfb CPU per minute (ms) | "
        "context switches per minute | Xvfb context switches per minute |")
    add("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|")
    for clock in clocks:
        m = medians[clock["name"]]
        add(f"| {clock['name']} | {clock['version']} | {fmt(m['map_ms'])} | "
            f"{fmt(m['startup_cpu_ms'])} | {fmt(m['cpu_min_fine_ms'])} | {fmt(m['cpu_min_ms'])} | "
            f"{m['rss_kib'] / 1024:.1f} | {m['anon_kib'] / 1024:.2f} | {fmt(m['threads'])} | "
            f"{'yes' if m['gl'] else 'no'} | {fmt(m['xvfb_cpu_min_ms'])} | "
            f"{fmt(m['both_cpu_min_ms'])} | {fmt(m['csw_min'])} | {fmt(m['xvfb_csw_min'])} |")
    add("")
    add("Ratios to Qt's shapedclock example (medians of the same run):")
    add("")
    add("| clock | RSS | anonymous | start-up CPU | CPU per minute (schedstat) |")
    add("|---|---:|---:|---:|---:|")
    for clock in clocks:
        m = medians[clock["name"]]
        cells = [ratio_text(m[k], ref[k])
                 for k in ("rss_kib", "anon_kib", "startup_cpu_ms", "cpu_min_fine_ms")]
        add(f"| {clock['name']} | " + " | ".join(cells) + " |")
    add("")
    add(f"![Ratios to shapedclock]({chart_name})")
    add("")
    add("How to read it:")
    add("")
    add("- *mapped after*: wall time from exec until `xdotool search --onlyvisible` finds the "
        "window, polled every 5 ms (each poll itself takes ~10 ms), so it is late by up to ~15 ms.")
    add("- *start-up CPU*: utime+stime from /proc/PID/stat at that moment; the kernel gives it "
        f"in steps of {1000 // CLK_TCK} ms.")
    add(f"- *CPU per minute*: CPU time used from {TICK_START_S:g} s to "
        f"{TICK_START_S + args.tick_seconds:g} s after mapping, scaled to a minute, summed over "
        "the live threads' /proc/PID/task/*/schedstat (nanoseconds). The utime+stime column "
        "is the same interval from /proc/PID/stat: the kernel gives that in steps of "
        f"{1000 // CLK_TCK} ms, {1000 / CLK_TCK * 60 / args.tick_seconds:.0f} ms per minute "
        "over this interval, about what a clock uses, so the targets and the chart use "
        "schedstat.")
    add("- *RSS*, *anonymous*, *threads*: VmRSS, RssAnon and Threads from /proc/PID/status "
        f"{MEMORY_AT_S:g} s after mapping; *GL driver loaded*: whether Qt's xcb GL integration "
        "or Mesa's GL driver is in /proc/PID/maps then.")
    add("- *Xvfb CPU per minute*: what the X server spent over the same interval. xclock, oclock "
        "and buici-clock have the server draw for them, while the Qt clocks paint in their own "
        "process and send pictures, so this is part of the cost of a clock too; *clock + Xvfb* "
        "adds the two.")
    add("- *context switches per minute*: voluntary and involuntary context switches of the "
        "clock's live threads (/proc/PID/task/*/status) over the same interval, scaled to a "
        "minute: every time a thread went to sleep (to wait for the next second, for a reply, "
        "for another thread) or was put off the CPU; the Xvfb column is the server's.")
    add("- Every clock runs with Qt's default environment and a fresh HOME, Orlune as a user "
        "runs it: without its paint log. Its paints are timed in a start of their own in each "
        "round, with the log on (`QT_LOGGING_RULES=orlune.paint.debug=true`, one line on stderr "
        "per second), whose figures are not in the tables: the log's formatting and write cost "
        "CPU at every tick. Orlune turns off Qt's GL integration for itself; shapedclock runs "
        "with Qt's default, which loads it.")
    add("")
    add("## Orlune's paints")
    add("")
    if timing["paints"]:
        add(f"{timing['paints']} paints over {args.runs} starts with the paint log on (starts "
            "of their own, beside the measured ones); the first paint of each start (made when "
            "the window is shown) is left out of the phases.")
        add("")
        add("| phase after the second, max (ms) | 99th percentile (ms) | median (ms) | "
            f"later than {PAINT_LATE_MS} ms | seconds skipped | seconds painted twice |")
        add("|---:|---:|---:|---:|---:|---:|")
        add(f"| {max(timing['phases'])} | {percentile(timing['phases'], 0.99)} | "
            f"{fmt(statistics.median(timing['phases']))} | {len(timing['late'])} | "
            f"{len(timing['skipped'])} | {len(timing['doubled'])} |")
    else:
        add("The binary wrote no paint log (`orlune.paint: <ms since epoch>` lines on stderr "
            "with `QT_LOGGING_RULES=orlune.paint.debug=true`), so paint timing was not measured.")
    if loaded_lines:
        add("")
        add("### Quiet and with every core busy")
        add("")
        add("The paints are timed in three starts of their own in every round "
            f"(`bench/tick_load.py`, which also runs alone), {args.tick_seconds:g} s each from "
            "2 s after the window was mapped: on the quiet machine (the paints above), with "
            "`stress-ng --cpu` on every core in a session of its own, and with the same load in "
            "the clock's own session.")
        add("")
        lines.extend(loaded_lines)
        with open(os.path.join(REPO, "bench", "tick_load_notes.md")) as f:
            lines.extend(f.read().rstrip("\n").split("\n"))
    add("")
    add("## Targets")
    add("")
    add("| target | measured | result |")
    add("|---|---|---|")
    for target in targets:
        add(f"| {target['name']} | {target['measured']} | "
            f"{'PASS' if target['pass'] else 'MISS'}{' (close)' if target.get('close') else ''} |")
    add("")
    close = [t for t in targets if t.get("close")]
    if close:
        add("### Passed, but within 10 % of the limit")
        add("")
        add("Another run may land on the other side of these.")
        add("")
        for target in close:
            add(f"- **{target['name']}**: {target['why']}")
        add("")
    misses = [t for t in targets if not t["pass"]]
    if misses:
        add("### Where a target is missed, and why")
        add("")
        for target in misses:
            add(f"- **{target['name']}**: {target['why']}")
        add("")
    else:
        add("Every target passes in this run.")
        add("")
    lines += extra_sections
    add("## Every start")
    add("")
    add("| clock | start | mapped after (ms) | start-up CPU (ms) | CPU per minute (ms) | "
        "utime+stime (ms) | RSS (KiB) | anonymous (KiB) | threads |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for clock in clocks:
        for i, r in enumerate(results[clock["name"]]):
            add(f"| {clock['name']} | {i + 1} | {fmt(r['map_ms'])} | {fmt(r['startup_cpu_ms'])} | "
                f"{fmt(r['cpu_min_fine_ms'])} | {fmt(r['cpu_min_ms'])} | {r['rss_kib']} | "
                f"{r['anon_kib']} | {r['threads']} |")
    add("")
    with open(path, "w") as f:
        f.write("\n".join(lines))


def ratio_text(value, ref):
    return f"{value / ref:.2f}" if ref else "–"


def check_targets(medians, timing):
    o, ref, xclock = medians["orlune"], medians[REFERENCE], medians["xclock"]
    targets = []

    libs = (f"Orlune maps {o['libraries']} shared libraries to shapedclock's {ref['libraries']}; "
            f"{o['file_kib'] / 1024:.1f} MiB of its RSS are file pages, mostly of those libraries "
            f"(shapedclock: {ref['file_kib'] / 1024:.1f} MiB)")
    gl = ("shapedclock " + ("loads" if ref["gl"] else "does not load") + " Qt's GL integration "
          "and Mesa's GL driver (with LLVM), Orlune " + ("does too" if o["gl"] else "does not"))
    for name, key, limit, why in (
            ("RSS ≤ 0.35 × shapedclock", "rss_kib", 0.35,
             f"{libs}; {gl}. What is left is Qt Core, Gui, Widgets and the xcb platform plugin, "
             "which any Qt Widgets clock maps: shared pages, but counted in full in every "
             "process's RSS."),
            ("anonymous ≤ 0.25 × shapedclock", "anon_kib", 0.25,
             f"{gl}. Anonymous memory is the heap and the window's back buffer; Orlune also "
             "keeps its face picture as a pixmap."),
            ("start-up CPU ≤ 0.5 × shapedclock", "startup_cpu_ms", 0.5,
             f"{gl}. The rest is loading Qt and its xcb plugin and reading the face picture; the "
             f"figures come in steps of {1000 // CLK_TCK} ms, so a small difference can flip it.")):
        r = o[key] / ref[key] if ref[key] else float("inf")
        measured = f"{r:.2f} ({fmt_value(key, o[key])} vs {fmt_value(key, ref[key])})"
        targets.append({"name": name, "key": key, "limit": limit, "measured": measured,
                        "pass": r <= limit, "close": 0.9 * limit < r <= limit,
                        "why": f"measured {measured}. {why}"})

    # Judged on schedstat: in 10 ms steps of utime+stime over the interval, one step is about
    # the size of what a clock uses.
    fine_pass = o["cpu_min_fine_ms"] <= xclock["cpu_min_fine_ms"]
    coarse_pass = o["cpu_min_ms"] <= xclock["cpu_min_ms"]
    measured = (f"{o['cpu_min_fine_ms']:.0f} ms vs {xclock['cpu_min_fine_ms']:.0f} ms "
                f"(utime+stime: {o['cpu_min_ms']:.0f} ms vs {xclock['cpu_min_ms']:.0f} ms" +
                ("" if fine_pass == coarse_pass else ", which would say " +
                 ("PASS" if coarse_pass else "MISS")) + ")")
    targets.append({
        "name": "CPU per minute ≤ xclock's", "key": "cpu_min_fine_ms",
        "limit": xclock["cpu_min_fine_ms"] / ref["cpu_min_fine_ms"] if ref["cpu_min_fine_ms"]
        else 0, "measured": measured, "pass": fine_pass,
        "why": (f"measured {measured}. Every second Orlune wakes its Qt event loop and repaints "
                "the part of its window under the old and new second hand in its own process "
                "(QPainter on the raster engine: the face picture, one stroked hand and a "
                "picture of the others, into a translucent 32-bit back buffer), then sends those "
                "pixels to the X server; xclock sends a few drawing requests and lets the server "
                "draw. Both make about the same system calls and context switches a tick; the "
                "difference is Qt's code (about 0.15 million instructions a tick under callgrind, "
                "most of the time in some 1,600 instruction-cache misses: Qt's timer, painter, "
                "stroker and backing store, cold after a second asleep). "
                f"Xvfb spent {xclock['xvfb_cpu_min_ms']:.0f} ms per minute for xclock and "
                f"{o['xvfb_cpu_min_ms']:.0f} ms for Orlune. Counting both, Orlune costs "
                f"{o['cpu_min_fine_ms'] + o['xvfb_cpu_min_ms']:.0f} ms per minute and xclock "
                f"{xclock['cpu_min_fine_ms'] + xclock['xvfb_cpu_min_ms']:.0f} ms. Qt's own "
                f"shapedclock uses {ref['cpu_min_fine_ms']:.0f} ms per minute here."),
    })

    for name, key, what in (
            ("context switches per minute ≤ xclock's", "csw_min", "context switches"),
            ("clock + Xvfb CPU per minute ≤ xclock + Xvfb", "both_cpu_min_ms", "ms")):
        ok = o[key] <= xclock[key]
        if key == "csw_min":
            # Whole switches over intervals that differ by a few milliseconds: 20 switches in
            # 19.99 s and in 20.01 s are the same count, not 60.03 against 59.97 a minute.
            ok = round(o[key]) <= round(xclock[key])
        measured = f"{o[key]:.0f} vs {xclock[key]:.0f} {what} per minute"
        targets.append({
            "name": name, "measured": measured, "pass": ok,
            "close": ok and o[key] > 0.9 * xclock[key],
            "why": (f"measured {measured}. What one tick costs, and what is left of it, is in "
                    "\"Where a tick's time goes\" below.")})

    name = f"every paint ≤ {PAINT_LATE_MS} ms after its second, none skipped or doubled"
    if timing["paints"]:
        worst = max(timing["phases"])
        ok = worst <= PAINT_LATE_MS and not timing["skipped"] and not timing["doubled"]
        measured = (f"max {worst} ms, p99 {percentile(timing['phases'], 0.99)} ms, "
                    f"{len(timing['skipped'])} skipped, {len(timing['doubled'])} doubled")
        details = []
        if timing["late"]:
            details.append(f"{len(timing['late'])} of {len(timing['phases'])} ticking paints came "
                           f"later than {PAINT_LATE_MS} ms, at " +
                           ", ".join(f"{ms % 1000} ms" for ms in timing["late"][:10]) +
                           " after their second. The timer is aimed 1 ms after the second, so a "
                           "later paint was held up: by another process on the machine's cores, by "
                           "the X server, or by Orlune's own event loop")
        if timing["skipped"]:
            details.append(f"{len(timing['skipped'])} seconds had no paint")
        if timing["doubled"]:
            details.append(f"{len(timing['doubled'])} seconds were painted twice; a second paint "
                           "in the same second comes from an expose or another update, not "
                           "from the timer")
        targets.append({"name": name, "measured": measured, "pass": ok,
                        "why": "; ".join(details) + "."})
    else:
        targets.append({"name": name, "measured": "no paint log", "pass": False,
                        "why": "the binary wrote no paint log, so nothing could be checked."})
    return targets


def fmt_value(key, value):
    if key.endswith("_kib"):
        return f"{value / 1024:.1f} MiB"
    return f"{value:.0f} ms"


# ---------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("orlune", help="path of the orlune binary")
    parser.add_argument("--runs", type=int, default=5, help="starts per clock (default 5)")
    parser.add_argument("--tick-seconds", type=float, default=20.0,
                        help="interval for CPU per minute (default 20)")
    parser.add_argument("--soak", choices=["none"] + sorted(soak.LENGTHS),
                        default=os.environ.get("SOAK") or "short",
                        help=f"menu soak: short ({soak.LENGTHS['short']} actions, the default), "
                        f"long ({soak.LENGTHS['long']}) or none; also from SOAK")
    parser.add_argument("--out", default=os.path.join(REPO, "docs"),
                        help="folder for benchmarks.md and benchmarks.png (default docs/)")
    parser.add_argument("--setting", choices=["x11-qt5", "x11-qt6"], default="x11-qt5",
                        help="x11-qt5 (the default) measures every clock and writes the full "
                        "report; x11-qt6 measures a Qt 6 build beside xclock and Qt 6's "
                        "shapedclock, where Debian has one, for the settings' tables only")
    args = parser.parse_args()
    if args.tick_seconds < MEMORY_AT_S - TICK_START_S:
        parser.error(f"--tick-seconds must be at least {MEMORY_AT_S - TICK_START_S:g}")
    orlune = os.path.abspath(args.orlune)
    if not os.access(orlune, os.X_OK):
        sys.exit(f"not an executable: {orlune}")

    install_missing(PACKAGES)
    if args.setting == "x11-qt6":
        run_qt6(orlune, args)
        return
    shapedclock = package_file("qtbase5-examples", "/shapedclock")

    clocks = [
        {"name": "orlune", "argv": [orlune], "search": ["--pid", "{pid}"],
         "version": orlune_version()},
        {"name": REFERENCE, "argv": [shapedclock], "search": ["--pid", "{pid}"],
         "version": "Qt " + package_version("qtbase5-examples")},
        {"name": "xclock", "argv": ["xclock", "-analog", "-update", "1"],
         "search": ["--pid", "{pid}"], "version": "x11-apps " + package_version("x11-apps")},
        # oclock and buici-clock do not set _NET_WM_PID; only one clock runs at a time, so
        # their window class finds them as surely.
        {"name": "oclock", "argv": ["oclock"], "search": ["--classname", "^oclock$"],
         "version": "x11-apps " + package_version("x11-apps")},
        {"name": "buici-clock", "argv": ["buici-clock"], "search": ["--classname", "^buiciClock$"],
         "version": package_version("buici-clock")},
    ]
    # The paint log costs a formatted line and a write to stderr at every tick, which users don't
    # pay: the paints are timed in a start of their own, beside the one whose CPU is measured.
    paint_clock = dict(clocks[0], name="orlune with its paint log", paint_log=True,
                       env={"QT_LOGGING_RULES": "orlune.paint.debug=true"})

    load_before = loadavg()
    began = time.monotonic()
    results = {c["name"]: [] for c in clocks}
    paint_runs = []
    load_starts = {("orlune", kind): [] for kind, _ in tick_load.LOADS}
    xvfb = Xvfb()
    log(f"Xvfb on {xvfb.display}; {args.runs} rounds of {len(clocks)} clocks, "
        f"~{(TICK_START_S + args.tick_seconds + 1) * args.runs * (len(clocks) + 1) / 60:.0f} min")
    try:
        for run in range(args.runs):
            for clock in clocks:
                try:
                    r = measure(clock, xvfb, args.tick_seconds)
                except ClockDied as e:
                    sys.exit(f"{clock['name']}: {e}")
                results[clock["name"]].append(r)
                log(f"round {run + 1} {clock['name']:12} mapped {r['map_ms']:6.0f} ms, "
                    f"start-up CPU {r['startup_cpu_ms']:4.0f} ms, "
                    f"CPU/min {r['cpu_min_fine_ms']:5.1f} ms (utime+stime {r['cpu_min_ms']:.0f}), "
                    f"RSS {r['rss_kib']} KiB, anon {r['anon_kib']} KiB, "
                    f"threads {r['threads']}, context switches/min {r['csw_min']:.0f}")
            # Quiet, then with every core busy: how late the seconds are painted, and how much
            # of that was the scheduler's.
            for kind, title in tick_load.LOADS:
                try:
                    start = tick_load.paint_start(orlune, xvfb, args.tick_seconds, kind)
                except ClockDied as e:
                    sys.exit(f"{paint_clock['name']}, {title}: {e}")
                load_starts[("orlune", kind)].append(start)
                if kind == "quiet":
                    paint_runs.append(start["paints"])
                log(f"round {run + 1} {paint_clock['name']}, {title}: "
                    f"{len(start['measured'])} paints, max "
                    f"{max((ms % 1000 for ms in start['measured']), default=0)} ms")
        env_for = lambda display, home: clock_env(display, home, {})  # noqa: E731
        profiles = {}
        for clock in clocks:
            if clock["name"] in ("orlune", "xclock"):
                log(f"tick profile: {clock['name']}")
                profiles[clock["name"]] = tick_profile.profile(clock, xvfb.display, env_for)
        soaked = None
        if args.soak != "none":
            log(f"soak: {soak.LENGTHS[args.soak]} menu actions")
            try:
                soaked = soak.run_soak(orlune, xvfb.display, args.soak, env_for, log)
            except soak.SoakFailed as e:
                # The rounds measured so far still make a report.
                log(f"soak: {e}; left out of the report")
    finally:
        xvfb.close()
    elapsed = time.monotonic() - began
    load_after = loadavg()

    medians = {}
    for name, runs in results.items():
        medians[name] = {k: statistics.median(r[k] for r in runs)
                         for k in runs[0] if k not in ("paints", "gl", "libraries", "file_kib")}
        medians[name]["gl"] = any(r["gl"] for r in runs)
        medians[name]["libraries"] = max(r["libraries"] for r in runs)
        medians[name]["file_kib"] = statistics.median(r["file_kib"] for r in runs)
    timing = paint_timing(paint_runs)
    targets = check_targets(medians, timing)
    if soaked:
        targets.append({
            "name": f"RssAnon after {soaked['actions']} menu actions ≤ after "
                    f"{soak.SAMPLE_EVERY} + {soak.GROWTH_LIMIT_KIB} KiB; fds and X resources flat",
            "measured": f"{soaked['growth_kib']:+d} KiB, fds "
                        f"{'grew' if soaked['fds_grew'] else 'flat'}, X resources "
                        f"{'grew' if soaked['x_grew'] else 'flat'}",
            "pass": soaked["pass"],
            "why": "see \"Memory over many menu actions\" below."})

    os.makedirs(args.out, exist_ok=True)
    chart = os.path.join(args.out, "benchmarks.png")
    soak_chart = os.path.join(args.out, "soak.png")
    with tempfile.TemporaryDirectory() as workdir:
        write_chart(chart, clocks, medians, targets, workdir)
        if soaked:
            soak.write_chart(soak_chart, soaked, workdir)
    extra = tick_profile.report_lines(profiles, os.path.join(REPO, "bench", "tick_notes.md"))
    if soaked:
        long_report = "soak-long.md" if args.soak != "long" and os.path.exists(
            os.path.join(args.out, "soak-long.md")) else None
        extra += soak.report_lines(soaked, os.path.basename(soak_chart), long_report)
    report = os.path.join(args.out, "benchmarks.md")
    loaded = [("orlune", title, tick_load.summarise(load_starts[("orlune", kind)]))
              for kind, title in tick_load.LOADS]
    write_report(report, os.path.basename(chart), machine_description(), clocks, results, medians,
                 timing, targets, args, load_before, load_after, elapsed, extra,
                 tick_load.section_lines(loaded, load_starts))

    log("")
    for target in targets:
        log(f"{'PASS' if target['pass'] else 'MISS'}  {target['name']}: {target['measured']}")
    log(f"\nWrote {report} and {chart}")

    with open(report) as f:
        report_lines = f.read().rstrip("\n").split("\n")
    write_setting("x11-qt5", machine_description(), clocks, medians, paint_runs, args,
                  load_before, load_after, elapsed, report_lines)


def write_setting(setting, machine, clocks, medians, paint_runs, args, load_before, load_after,
                  elapsed, report_lines=None, notes=()):
    """The setting's result file, in the form that bench/compose_report.py reads for every
    setting, and the report composed again from all of them."""
    rows = []
    for clock in clocks:
        m = medians[clock["name"]]
        rows.append({"name": clock["name"], "version": clock["version"],
                     "cpu_min_fine_ms": m["cpu_min_fine_ms"],
                     "server_cpu_min_ms": m["xvfb_cpu_min_ms"],
                     "both_cpu_min_ms": m["both_cpu_min_ms"], "csw_min": m["csw_min"],
                     "server_csw_min": m["xvfb_csw_min"], "rss_kib": m["rss_kib"],
                     "anon_kib": m["anon_kib"], "threads": m["threads"],
                     "map_ms": m["map_ms"], "startup_cpu_ms": m["startup_cpu_ms"]})
    data = compose_report.setting_result(
        setting=setting, server="Xvfb", peer="xclock", machine=machine, clocks=rows,
        timing=paint_timing(paint_runs), runs=args.runs, tick_seconds=args.tick_seconds,
        load_before=load_before, load_after=load_after, elapsed=elapsed, notes=notes,
        report=report_lines)
    path = compose_report.write_result(args.out, data)
    composed = compose_report.compose(args.out)
    log("")
    for target in data["targets"]:
        log(f"{compose_report.verdict(target)}  {target['name']}: {target['measured']}")
    log(f"Wrote {path} and {composed}")


def run_qt6(orlune, args):
    """The Qt 6 build on X11, beside xclock and, where Debian ships Qt 6's examples, Qt 6's
    shapedclock; no oclock, buici-clock, soak or tick profile, which the Qt 5 run has."""
    notes = []
    clocks = [{"name": "orlune", "argv": [orlune], "search": ["--pid", "{pid}"],
               "version": orlune_version() + " (Qt 6)"}]
    if apt_candidate("qt6-base-examples"):
        install_missing(["qt6-base-examples"])
        clocks.append({"name": REFERENCE, "argv": [package_file("qt6-base-examples",
                                                                "/shapedclock")],
                       "search": ["--pid", "{pid}"],
                       "version": "Qt " + package_version("qt6-base-examples")})
    else:
        notes.append("Debian " + machine_description()["debian"] + " has no qt6-base-examples, "
                     "so there is no shapedclock of this Qt to measure the memory against; "
                     "the Qt 6 figures beside Qt 6's shapedclock are in the wayland-qt6 "
                     "setting (Debian 13).")
    clocks.append({"name": "xclock", "argv": ["xclock", "-analog", "-update", "1"],
                   "search": ["--pid", "{pid}"],
                   "version": "x11-apps " + package_version("x11-apps")})
    paint_clock = dict(clocks[0], name="orlune with its paint log", paint_log=True,
                       env={"QT_LOGGING_RULES": "orlune.paint.debug=true"})
    load_before = loadavg()
    began = time.monotonic()
    results = {c["name"]: [] for c in clocks}
    paint_runs = []
    xvfb = Xvfb()
    try:
        for run in range(args.runs):
            for clock in clocks + [paint_clock]:
                try:
                    r = measure(clock, xvfb, args.tick_seconds)
                except ClockDied as e:
                    sys.exit(f"{clock['name']}: {e}")
                if clock is paint_clock:
                    paint_runs.append(r["paints"])
                    continue
                results[clock["name"]].append(r)
                log(f"round {run + 1} {clock['name']:12} CPU/min {r['cpu_min_fine_ms']:5.1f} ms, "
                    f"Xvfb {r['xvfb_cpu_min_ms']:5.1f} ms, RSS {r['rss_kib']} KiB, anon "
                    f"{r['anon_kib']} KiB, context switches/min {r['csw_min']:.0f}")
    finally:
        xvfb.close()
    medians = {name: {k: statistics.median(r[k] for r in runs) for k in runs[0]
                      if k not in ("paints", "gl", "libraries")}
               for name, runs in results.items()}
    machine = machine_description()
    machine["qt"] = package_version("libqt6core6")
    write_setting("x11-qt6", machine, clocks, medians, paint_runs, args, load_before, loadavg(),
                  time.monotonic() - began, notes=notes)


def apt_candidate(package):
    out = subprocess.run(["apt-cache", "policy", package], capture_output=True,
                         text=True).stdout
    return bool(re.search(r"Candidate: [0-9]", out))


def orlune_version():
    try:
        with open(os.path.join(REPO, "CMakeLists.txt")) as f:
            m = re.search(r"project\(orlune VERSION ([\d.]+)", f.read())
        return m.group(1) if m else "?"
    except OSError:
        return "?"


if __name__ == "__main__":
    main()
