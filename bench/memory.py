#!/usr/bin/python3
"""Where Orlune's anonymous memory goes: RssAnon 10 s after mapping for every design, size and
scale, beside Qt's shapedclock, and the clock's anonymous pages by kind of mapping.

Usage: bench/memory.py path/to/orlune [--runs N] [--scales 1,2] [--out DIR]

Each start runs in one private Xvfb (1280x800x24) with a fresh HOME whose settings file names
the face and size, as the bench runs the clocks (bench/run_bench.py); the scale comes from
QT_SCALE_FACTOR. Writes DIR/memory.md (DIR defaults to the repository's docs/).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402

DESIGNS = [("gold", "Золотые_часы.png"), ("square", "Квадратные.png"),
           ("two-layer", "Двухслойные.png")]
SIZES = [("small", "m"), ("medium", "s"), ("large", "b")]
# Qt 5 reads this file into a table of some 2,500 monitor vendor names for every screen it
# knows, about 450 KiB of heap in every Qt 5 program on X11 (shapedclock too).
PNP_IDS = "/usr/share/hwdata/pnp.ids"


def mapping_kind(name, size_kib, start):
    """What an anonymous mapping of /proc/PID/smaps holds, by its name, size and place."""
    if name.startswith("/"):
        return "shared libraries' data (relocated and written pages)"
    if name:
        return name
    if size_kib == 8192:
        return "thread stacks"
    # glibc's arenas for threads other than the main one are 64 MiB-aligned reservations.
    if start % (64 << 20) == 0:
        return "malloc arenas of other threads"
    if size_kib >= 128:
        return "large blocks (malloc's own mappings: pictures, the window's back buffer)"
    return "small mappings (ld.so, TLS, Qt and glib)"


def anonymous_by_kind(pid):
    kinds, current = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and not fields[0].endswith(":"):
                start, end = (int(x, 16) for x in fields[0].split("-"))
                current = mapping_kind(fields[5] if len(fields) > 5 else "",
                                       (end - start) // 1024, start)
            elif fields[0] == "Anonymous:" and int(fields[1]):
                kinds[current] = kinds.get(current, 0) + int(fields[1])
    return kinds


def measure(argv, display, settings=None, env=None):
    """RssAnon, VmRSS and the anonymous pages by kind, 10 s after the window maps."""
    home = tempfile.mkdtemp(prefix="orlune-memory-")
    try:
        if settings:
            folder = os.path.join(home, ".config", "Orlune")
            os.makedirs(folder)
            with open(os.path.join(folder, "clkn.json"), "w") as f:
                json.dump(settings, f, ensure_ascii=False)
        proc = subprocess.Popen(argv, env=run_bench.clock_env(display, home, env or {}),
                                cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            started = time.monotonic()
            while not run_bench.find_window(["--pid", str(proc.pid)], display):
                if proc.poll() is not None or time.monotonic() - started > 20:
                    sys.exit(f"{argv[0]}: no window mapped")
                time.sleep(0.005)
            run_bench.sleep_until(time.monotonic() + run_bench.MEMORY_AT_S, proc)
            status = run_bench.status_kib(proc.pid)
            return {"anon_kib": status["RssAnon"], "rss_kib": status["VmRSS"],
                    "threads": status["Threads"], "kinds": anonymous_by_kind(proc.pid)}
        finally:
            run_bench.stop(proc)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def median_run(runs):
    """The run with the median RssAnon, so its breakdown adds up to the figure shown."""
    ordered = sorted(runs, key=lambda r: r["anon_kib"])
    return ordered[(len(ordered) - 1) // 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("orlune")
    parser.add_argument("--runs", type=int, default=3, help="starts per case (default 3)")
    parser.add_argument("--scales", default="1,2", help="QT_SCALE_FACTOR values (default 1,2)")
    parser.add_argument("--out", default=os.path.join(run_bench.REPO, "docs"))
    args = parser.parse_args()
    orlune = os.path.abspath(args.orlune)
    run_bench.install_missing(["xvfb", "xdotool", "qtbase5-examples"])
    shapedclock = run_bench.package_file("qtbase5-examples", "/shapedclock")
    scales = args.scales.split(",")

    xvfb = run_bench.Xvfb()
    results = {}
    try:
        reference = [measure([shapedclock], xvfb.display) for _ in range(args.runs)]
        for scale in scales:
            env = {} if scale == "1" else {"QT_SCALE_FACTOR": scale}
            for design, file_name in DESIGNS:
                for size, code in SIZES:
                    runs = [measure([orlune], xvfb.display, {"cifer": file_name, "size": code},
                                    env) for _ in range(args.runs)]
                    results[(scale, design, size)] = median_run(runs)
                    run_bench.log(f"{scale}x {design:9} {size:6} RssAnon "
                                  + " ".join(str(r["anon_kib"]) for r in runs) + " KiB")
    finally:
        xvfb.close()

    ref = median_run(reference)
    machine = run_bench.machine_description()
    default = results[("1", "gold", "large")]
    lines = ["# Orlune's anonymous memory", "",
             f"RssAnon 10 s after the window maps, median of {args.runs} starts, each in one private "
             "Xvfb (1280×800×24) with a fresh HOME whose settings file names the face and size; "
             "the scale from `QT_SCALE_FACTOR`. Made by `bench/memory.py` "
             f"(Debian {machine['debian']}, Qt {machine['qt']}, {machine['date']}; {PNP_IDS} "
             + ("present" if os.path.exists(PNP_IDS) else "absent") + ").", "",
             f"Qt's shapedclock: RssAnon {ref['anon_kib']} KiB, RSS {ref['rss_kib']} KiB; the "
             f"goal, 0.25 of it, is {ref['anon_kib'] / 4:.0f} KiB. Gold at the large size at "
             "100 %, what a fresh HOME starts with, is what the bench measures: "
             f"{default['anon_kib']} KiB, {default['anon_kib'] / ref['anon_kib']:.3f} of "
             "shapedclock's.", "",
             "| scale | design | " + " | ".join(s for s, _ in SIZES) + " |",
             "|---|---|" + "---:|" * len(SIZES)]
    for scale in scales:
        for design, _ in DESIGNS:
            lines.append(f"| {float(scale) * 100:.0f} % | {design} | " + " | ".join(
                str(results[(scale, design, size)]["anon_kib"]) for size, _ in SIZES) + " |")
    lines += ["", "Anonymous pages by kind of mapping (/proc/PID/smaps), KiB:", "",
              "| mapping | Orlune, gold, large, 100 % | shapedclock |", "|---|---:|---:|"]
    kinds = sorted(set(default["kinds"]) | set(ref["kinds"]),
                   key=lambda k: -default["kinds"].get(k, 0))
    for kind in kinds:
        lines.append(f"| {kind} | {default['kinds'].get(kind, 0)} | {ref['kinds'].get(kind, 0)} |")
    lines.append(f"| **RssAnon** | **{default['anon_kib']}** | **{ref['anon_kib']}** |")
    lines += ["", "What these pages hold, and what was done about them: "
              "[bench/memory_notes.md](../bench/memory_notes.md).", ""]
    os.makedirs(args.out, exist_ok=True)
    report = os.path.join(args.out, "memory.md")
    with open(report, "w") as f:
        f.write("\n".join(lines))
    run_bench.log("\n".join(lines))
    run_bench.log(f"Wrote {report}")
    spread = statistics.pstdev([r["anon_kib"] for r in reference])
    if spread > 64:
        run_bench.log(f"shapedclock's RssAnon varied by {spread:.0f} KiB between starts")


if __name__ == "__main__":
    main()
