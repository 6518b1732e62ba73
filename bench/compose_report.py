#!/usr/bin/python3
"""Composes docs/benchmarks.md from the result files of every setting that has been run.

Usage: bench/compose_report.py [--out DIR]

Each setting (x11-qt5, x11-qt6, wayland-qt5, wayland-qt6) writes DIR/bench-SETTING.json when it
runs; this puts them together, so that one setting can be run again alone (also inside the
Debian 13 system) and the report still shows all of them. The X11 Qt 5 setting's own report
(bench/run_bench.py) comes first, as it always has; the other settings follow it in tables of
their own, with the targets of each and a chart, DIR/benchmarks-settings.png.
"""

import argparse
import json
import math
import os
import statistics
import subprocess
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETTINGS = ["x11-qt5", "x11-qt6", "wayland-qt5", "wayland-qt6"]
TITLES = {
    "x11-qt5": "X11, Qt 5, Debian 12 (Xvfb)",
    "x11-qt6": "X11, Qt 6, Debian 12 (Xvfb)",
    "wayland-qt5": "Wayland, Qt 5, Debian 12 (headless sway, layer surface)",
    "wayland-qt6": "Wayland, Qt 6, Debian 13 (headless sway, layer surface)",
}
MARKER = "<!-- The settings below are composed by bench/compose_report.py from docs/bench-*.json. -->"
PAINT_LATE_MS = 30
REFERENCE = "shapedclock"


def percentile(values, fraction):
    """Nearest-rank percentile, as bench/run_bench.py takes it."""
    ordered = sorted(values)
    return ordered[max(1, math.ceil(fraction * len(ordered))) - 1]


def paint_summary(timing):
    if not timing["paints"]:
        return {"paints": 0}
    phases = timing["phases"]
    return {"paints": timing["paints"], "max": max(phases),
            "p99": percentile(phases, 0.99), "median": statistics.median(phases),
            "late": len(timing["late"]), "skipped": len(timing["skipped"]),
            "doubled": len(timing["doubled"])}


def check_targets(clocks, peer, server, paint):
    """The targets of one setting, all as comparisons within its own run."""
    by_name = {c["name"]: c for c in clocks}
    o, p, ref = by_name["orlune"], by_name.get(peer), by_name.get(REFERENCE)
    targets = []
    if p:
        ok = o["both_cpu_min_ms"] <= p["both_cpu_min_ms"]
        targets.append({
            "name": f"clock + {server} CPU per minute ≤ {peer} + {server}",
            "measured": f"{o['both_cpu_min_ms']:.0f} vs {p['both_cpu_min_ms']:.0f} ms "
                        f"(clock {o['cpu_min_fine_ms']:.0f} + {server} "
                        f"{o['server_cpu_min_ms']:.0f} vs {p['cpu_min_fine_ms']:.0f} + "
                        f"{p['server_cpu_min_ms']:.0f})",
            "pass": ok})
        for label, key in (("the clock's", "csw_min"), (f"{server}'s", "server_csw_min")):
            ok = round(o[key]) <= round(p[key])
            targets.append({
                "name": f"context switches per minute, {label}, ≤ for {peer}",
                "measured": f"{o[key]:.0f} vs {p[key]:.0f}", "pass": ok})
    for label, key, limit in (("RSS", "rss_kib", 0.35), ("anonymous", "anon_kib", 0.25)):
        name = f"{label} ≤ {limit} × shapedclock of the same Qt"
        if not ref:
            targets.append({"name": name, "measured": "no shapedclock for this Qt",
                            "pass": None})
            continue
        r = o[key] / ref[key]
        targets.append({"name": name, "measured": f"{r:.2f} ({o[key] / 1024:.1f} vs "
                        f"{ref[key] / 1024:.1f} MiB)", "pass": r <= limit})
    name = f"every second painted once, ≤ {PAINT_LATE_MS} ms after it begins"
    if paint["paints"]:
        ok = paint["max"] <= PAINT_LATE_MS and not paint["skipped"] and not paint["doubled"]
        targets.append({"name": name, "measured": f"max {paint['max']} ms, p99 {paint['p99']} "
                        f"ms, {paint['skipped']} skipped, {paint['doubled']} doubled",
                        "pass": ok})
    else:
        targets.append({"name": name, "measured": "no paint log", "pass": False})
    return targets


def setting_result(setting, server, peer, machine, clocks, timing, runs, tick_seconds,
                   load_before, load_after, elapsed, notes=(), report=None, idle=None):
    paint = paint_summary(timing)
    data = {"setting": setting, "server": server, "peer": peer, "machine": machine,
            "clocks": clocks, "paint": paint, "runs": runs, "tick_seconds": tick_seconds,
            "load_before": load_before, "load_after": load_after, "elapsed_s": elapsed,
            "notes": [n for n in notes if n],
            "targets": check_targets(clocks, peer, server, paint)}
    if report is not None:
        data["report"] = report
    if idle is not None:
        data["idle"] = idle
    return data


def write_result(out, data):
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, f"bench-{data['setting']}.json")
    with open(path, "w") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")
    return path


def read_results(out):
    results = []
    for setting in SETTINGS:
        path = os.path.join(out, f"bench-{setting}.json")
        if os.path.exists(path):
            with open(path) as f:
                results.append(json.load(f))
    return results


def verdict(target):
    return {True: "PASS", False: "MISS", None: "not measured"}[target["pass"]]


def cell(clock, key, scale=1.0, digits=0):
    value = clock.get(key)
    return "–" if value is None else f"{value / scale:.{digits}f}"


def started_xwayland(clock):
    """Whether the clock made the compositor start Xwayland: yes, no, or in how many starts."""
    if "xwayland_starts" not in clock:
        return "–"
    started, starts = clock["xwayland_starts"], clock["starts"]
    return {0: "no", starts: "yes"}.get(started, f"{started} of {starts}")


def setting_lines(data):
    m = data["machine"]
    server = data["server"]
    lines = [f"### {TITLES[data['setting']]}", ""]
    versions = [f"Debian {m['debian']}", f"Qt {m['qt']}"]
    for key, label in (("sway", "sway"), ("xwayland", "Xwayland"), ("conky", "conky"),
                       ("xvfb", "Xvfb")):
        if m.get(key):
            versions.append(f"{label} {m[key]}")
    lines += [f"`{data['setting']}`: {', '.join(versions)}; {m['cpu']}, {m['cores']} cores, "
              f"{m['memory']}, kernel {m['kernel']}. {m['date']}, {data['runs']} starts per "
              f"clock, {data['tick_seconds']:g} s measured per start; load average "
              f"{data['load_before']} before, {data['load_after']} after; "
              f"{data['elapsed_s'] / 60:.1f} min.", ""]
    wayland = data["setting"].startswith("wayland")
    head = ("| clock | version | CPU per minute (ms) | " + server + " CPU per minute (ms) | "
            "clock + " + server + " (ms) | context switches per minute | " + server +
            " context switches per minute | RSS (MiB) | anonymous (MiB) | threads |")
    rule = "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    if wayland:
        head += (" started Xwayland | RSS with Xwayland (MiB) | anonymous with Xwayland (MiB) |"
                 " bytes written per minute | damaged buffer pixels per minute | "
                 "commits per minute |")
        rule += "---|---:|---:|---:|---:|---:|"
    lines += [head, rule]
    for c in data["clocks"]:
        row = (f"| {c['name']} | {c['version']} | {cell(c, 'cpu_min_fine_ms')} | "
               f"{cell(c, 'server_cpu_min_ms')} | {cell(c, 'both_cpu_min_ms')} | "
               f"{cell(c, 'csw_min')} | {cell(c, 'server_csw_min')} | "
               f"{cell(c, 'rss_kib', 1024, 1)} | {cell(c, 'anon_kib', 1024, 2)} | "
               f"{cell(c, 'threads')} |")
        if wayland:
            row += (f" {started_xwayland(c)} | {cell(c, 'rss_with_xwayland_kib', 1024, 1)} | "
                    f"{cell(c, 'anon_with_xwayland_kib', 1024, 2)} | "
                    f"{cell(c, 'sent_bytes_min')} | {cell(c, 'damage_px_min')} | "
                    f"{cell(c, 'commits_min')} |")
        lines.append(row)
    lines.append("")
    if wayland:
        lines += ["sway's share and Xwayland's, per minute, Xwayland's where the clock started "
                  "it; *no clock* is sway with nothing on the output, over an interval as long, "
                  "in every round: the headless output still times its frames, so part of what "
                  "sway spends is its own:", "",
                  "| clock | started Xwayland | sway CPU (ms) | Xwayland CPU (ms) | "
                  "sway context switches | Xwayland context switches | Xwayland RSS (MiB) | "
                  "Xwayland anonymous (MiB) |", "|---|---|---:|---:|---:|---:|---:|---:|"]
        rows = data["clocks"] + ([dict(data["idle"], name="no clock")] if data.get("idle")
                                 else [])
        for c in rows:
            lines.append(f"| {c['name']} | {started_xwayland(c)} | "
                         f"{cell(c, 'sway_cpu_min_ms')} | "
                         f"{cell(c, 'Xwayland_cpu_min_ms')} | {cell(c, 'sway_csw_min')} | "
                         f"{cell(c, 'Xwayland_csw_min')} | "
                         f"{cell(c, 'xwayland_rss_kib', 1024, 1)} | "
                         f"{cell(c, 'xwayland_anon_kib', 1024, 2)} |")
        lines.append("")
    threads = [c for c in data["clocks"] if c.get("thread_csw_min")]
    if threads:
        lines += ["Context switches per minute by thread (medians; threads of one name added):",
                  ""]
        for c in threads:
            parts = ", ".join(f"{name} {count:.0f}" for name, count in
                              sorted(c["thread_csw_min"].items(), key=lambda kv: -kv[1]))
            lines.append(f"- {c['name']}: {parts}")
        lines.append("")
    p = data["paint"]
    if p["paints"]:
        lines += [f"Orlune's paints (a start of its own with the paint log on, {p['paints']} "
                  f"paints): phase after the second max {p['max']} ms, 99th percentile "
                  f"{p['p99']} ms, median {p['median']:.0f} ms; {p['late']} later than "
                  f"{PAINT_LATE_MS} ms, {p['skipped']} seconds skipped, {p['doubled']} painted "
                  "twice.", ""]
    lines += ["| target | measured | result |", "|---|---|---|"]
    for t in data["targets"]:
        lines.append(f"| {t['name']} | {t['measured']} | {verdict(t)} |")
    lines.append("")
    for note in data["notes"]:
        lines += [f"- {note}"]
    if data["notes"]:
        lines.append("")
    return lines


def summary_lines(results):
    """One row per setting, one column per target."""
    columns = ["clock + server CPU ≤ peer + server", "clock's context switches ≤ peer's",
               "server's context switches ≤ for peer", "RSS ≤ 0.35 × shapedclock",
               "anonymous ≤ 0.25 × shapedclock", "every second painted once, ≤ 30 ms"]
    lines = ["| setting | peer | " + " | ".join(columns) + " |",
             "|---|---|" + "---|" * len(columns)]
    for data in results:
        # The CPU target's split into clock and server is in the setting's own table.
        cells = [f"{t['measured'].split(' (clock')[0]}: **{verdict(t)}**"
                 for t in data["targets"]]
        lines.append(f"| {data['setting']} | {data['peer']} | " + " | ".join(cells) + " |")
    return lines + [""]


def write_chart(path, results, workdir):
    """Two panels: clock plus display server CPU per minute for Orlune and the setting's peer,
    and Orlune's memory as ratios to the shapedclock of its Qt, one group per setting."""
    cpu = os.path.join(workdir, "cpu.dat")
    mem = os.path.join(workdir, "mem.dat")
    with open(cpu, "w") as f, open(mem, "w") as g:
        for i, data in enumerate(results):
            by = {c["name"]: c for c in data["clocks"]}
            o, p, ref = by["orlune"], by.get(data["peer"]), by.get(REFERENCE)
            label = data["setting"]
            f.write(f"\"{label}\" {o['cpu_min_fine_ms']:.1f} {o['server_cpu_min_ms']:.1f} "
                    f"{p['cpu_min_fine_ms'] if p else 0:.1f} "
                    f"{p['server_cpu_min_ms'] if p else 0:.1f} \"{data['peer']}\"\n")
            if ref:
                g.write(f"\"{label}\" {o['rss_kib'] / ref['rss_kib']:.3f} "
                        f"{o['anon_kib'] / ref['anon_kib']:.3f}\n")
            else:
                g.write(f"\"{label}\" NaN NaN\n")
    n = len(results)
    ratios = [float(x) for line in open(mem) for x in line.split()[-2:] if x != "NaN"]
    top = max([0.6] + [r * 1.15 for r in ratios])
    # A setting without shapedclock of its Qt has no ratios; gnuplot crashes on a panel of none.
    memory_panel = f"""set title "Orlune's memory as a ratio to shapedclock of the same Qt (red lines: targets)"
set ylabel "ratio"
set yrange [0:{top:.2f}]
set boxwidth 0.3
set arrow 1 from -0.6,0.35 to {n - 0.4},0.35 nohead lc rgb "#d00000" dt 2 lw 2 front
set arrow 2 from -0.6,0.25 to {n - 0.4},0.25 nohead lc rgb "#d00000" lw 2 front
plot "{mem}" using ($0-0.16):2:xtic(1) with boxes lc rgb "#1f5fa8" title "RSS (≤ 0.35)", \\
     "{mem}" using ($0+0.16):3 with boxes lc rgb "#7fa7d9" title "anonymous (≤ 0.25)", \\
     "{mem}" using ($0-0.16):2:(sprintf("%.2f", $2)) with labels offset 0,0.7 notitle, \\
     "{mem}" using ($0+0.16):3:(sprintf("%.2f", $3)) with labels offset 0,0.7 notitle
""" if ratios else ""
    script = f"""
set terminal pngcairo size 1100,{820 if ratios else 420} font "DejaVu Sans,11"
set output "{path}"
set multiplot layout {2 if ratios else 1},1
set style fill solid 0.85 border -1
set grid ytics
set key below
set xrange [-0.6:{n - 0.4}]
set yrange [0:*]
set title "CPU per minute while ticking: the clock and its display server (the median of each part, stacked)"
set ylabel "ms per minute"
set boxwidth 0.18
plot "{cpu}" using ($0-0.2):($2+$3):xtic(1) with boxes lc rgb "#7fa7d9" title "Orlune's server part", \\
     "{cpu}" using ($0-0.2):2 with boxes lc rgb "#1f5fa8" title "Orlune", \\
     "{cpu}" using ($0+0.2):($4+$5) with boxes lc rgb "#f0b27a" title "peer's server part", \\
     "{cpu}" using ($0+0.2):4 with boxes lc rgb "#c0602a" title "peer (xclock on X11, conky on Wayland)", \\
     "{cpu}" using ($0-0.2):($2+$3):(sprintf("%.0f", $2+$3)) with labels offset 0,0.7 notitle, \\
     "{cpu}" using ($0+0.2):($4+$5):(sprintf("%.0f", $4+$5)) with labels offset 0,0.7 notitle
{memory_panel}unset multiplot
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def compose(out):
    """Writes DIR/benchmarks.md (and the settings chart) from the result files in DIR."""
    path = os.path.join(out, "benchmarks.md")
    results = read_results(out)
    head = None
    x11 = next((d for d in results if d["setting"] == "x11-qt5" and d.get("report")), None)
    if x11:
        head = x11["report"]
    elif os.path.exists(path):
        # A report from before the result files: its X11 part stays as it is.
        with open(path) as f:
            head = f.read().split(MARKER)[0].rstrip("\n").split("\n")
    lines = list(head or ["# Benchmarks", ""])
    lines += ["", MARKER, "", "## Every setting side by side", ""]
    if not results:
        lines += ["No setting has written a result file yet.", ""]
    else:
        chart = os.path.join(out, "benchmarks-settings.png")
        with tempfile.TemporaryDirectory() as workdir:
            write_chart(chart, results, workdir)
        lines += [
            "Each setting is one run of its own (`make bench BENCH=<setting>`), with its targets "
            "judged within that run; the result file of each is docs/bench-<setting>.json. "
            "On Wayland the display server is sway (headless backend, pixman renderer) with "
            "its Xwayland, and the peer is conky with a Lua/cairo clock of the same picture "
            "and size (bench/conky/); on X11 it is Xvfb, and the peer is xclock. How each "
            "figure is measured is in bench/README.md.", "",
            f"![CPU per minute and memory ratios in every setting]({os.path.basename(chart)})",
            ""]
        lines += summary_lines(results)
        for data in results:
            lines += setting_lines(data)
    notes = os.path.join(REPO, "bench", "settings_notes.md")
    if os.path.exists(notes):
        with open(notes) as f:
            lines += ["", f.read().rstrip("\n"), ""]
    with open(path, "w") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n")
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.join(REPO, "docs"),
                        help="folder of the result files and the report (default docs/)")
    args = parser.parse_args()
    print("Wrote " + compose(args.out))


if __name__ == "__main__":
    main()
