#!/usr/bin/python3
"""Measures Orlune as a layer surface in a headless sway, beside conky's Lua clock and Qt's
shapedclock, and writes the results of one setting as JSON.

Usage: bench/wayland_bench.py path/to/orlune [--setting wayland-qt5|wayland-qt6] [--runs N]
                              [--tick-seconds S] [--out DIR]

sway runs with its headless backend and the pixman renderer, as the end-to-end tests run it, one
output of 1280×800, and starts Xwayland when the first X client connects, as sway does by
default. Every clock is started on its own, one after another, in a sway whose Xwayland has not
started (sway is started again after a clock that started it), with the same measurements as
bench/run_bench.py makes on X11 (it reuses its helpers), the compositor in the X server's place:
sway's CPU and context switches over the same interval, and Xwayland's, with its memory, when the
clock made sway start it. Two more starts
per clock and round are not in the main tables: Orlune with its paint log on, and every clock
under strace with WAYLAND_DEBUG, for the bytes it writes to its sockets and the buffer pixels
it tells the compositor to read. Writes DIR/bench-SETTING.json and composes DIR/benchmarks.md
from every result file there (bench/compose_report.py).
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import bench_setup
import compose_report
import run_bench as rb

REPO = bench_setup.REPO
OUTPUT_WIDTH, OUTPUT_HEIGHT = 1280, 800
BACKGROUND = (0x20, 0x30, 0x40)
CONKY_DIR = os.path.join(REPO, "bench", "conky")
# Orlune's default: the large gold face.
FACE = os.path.join(REPO, "resources", "Золотые_часы.png")
FACE_SIZE = 250
# As root, sway runs as nobody.
SWAY_USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

PACKAGES = {
    "5": ["sway", "grim", "conky-all", "qtbase5-examples", "qtwayland5", "strace",
          "gnuplot-nox", "xwayland", "x11-apps"],
    "6": ["sway", "grim", "conky-all", "qt6-base-examples", "qt6-wayland", "strace",
          "gnuplot-nox", "xwayland", "x11-apps"],
}
EXAMPLES = {"5": "qtbase5-examples", "6": "qt6-base-examples"}
QT_CORE = {"5": "libqt5core5a", "6": "libqt6core6t64"}

# A request that points the compositor at a part of a buffer to read again.
DAMAGE = re.compile(r"-> wl_surface[@#]\d+\.damage(?:_buffer)?\((-?\d+), (-?\d+), (\d+), (\d+)\)")
COMMIT = re.compile(r"-> wl_surface[@#]\d+\.commit\(\)")
# strace -f -o: "PID call(FD, ...) = BYTES"
WRITE_CALL = re.compile(r"^\d+\s+(sendmsg|sendto|write|writev)\((\d+),.*\)\s+=\s+(\d+)")


CONKY_NOTE = (
    "conky {version} draws the Lua clock (bench/conky/) through Xwayland: its Lua gets a cairo "
    "surface only for an X11 window (cairo_xlib_surface_create); on its Wayland output, a "
    "layer surface, the draw hook has no surface to draw on, so a Lua clock shows only through "
    "Xwayland, which is how its users run Lua clocks on Wayland. Its compositor cost is "
    "therefore sway's and that of the Xwayland it makes sway start.")
XWAYLAND_NOTE = (
    "sway starts Xwayland when the first X client connects to the DISPLAY it gives its clients "
    "(its default), and keeps it until sway ends. Every clock gets that DISPLAY, as under sway, "
    "and starts in a sway whose Xwayland has not started; *started Xwayland* says whether the "
    "clock made sway start it (in how many starts, where not in all). For a clock that did, "
    "Xwayland's CPU and context switches are in the compositor's columns and its memory in the "
    "columns *with Xwayland*, 10 s after the clock showed.")


def log(message):
    bench_setup.log(message)


class Sway:
    """A headless sway of one output that starts Xwayland on demand. sway refuses to run as
    root: there it runs as nobody, in a folder of its own that the clients, running as root,
    can still reach; the clients of Xwayland run as nobody too, as it lets in only its own
    user."""

    def __init__(self, work):
        self.work = work
        os.chmod(work, 0o711)
        self.runtime = os.path.join(work, "sway-runtime")
        os.mkdir(self.runtime, 0o700)
        display_file = os.path.join(work, "x-display")
        config = os.path.join(work, "sway.config")
        with open(config, "w") as f:
            f.write(f"output * bg #{''.join(f'{c:02x}' for c in BACKGROUND)} solid_color\n"
                    f"output HEADLESS-1 resolution {OUTPUT_WIDTH}x{OUTPUT_HEIGHT} position 0 0\n"
                    # shapedclock is an ordinary window: floating, it keeps its own size as
                    # on X11 instead of being tiled to the whole output.
                    "for_window [app_id=\".*\"] floating enable\n"
                    "for_window [class=\".*\"] floating enable\n"
                    # sway's default, written out: Xwayland starts with its first client.
                    "xwayland enable\n"
                    f"exec sh -c 'echo $DISPLAY > {display_file}'\n")
        os.chmod(config, 0o644)
        as_user = []
        if os.geteuid() == 0:
            os.chown(self.runtime, 65534, 65534)
            open(display_file, "w").close()
            os.chown(display_file, 65534, 65534)
            as_user = SWAY_USER
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
               "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
               "WLR_HEADLESS_OUTPUTS": "1"}
        self.log_path = os.path.join(work, "sway.log")
        with open(self.log_path, "w") as out:
            self.proc = subprocess.Popen(as_user + ["sway", "-c", config], env=env,
                                         stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        self.socket = self.x_display = None
        while time.monotonic() < deadline and self.proc.poll() is None:
            sockets = [n for n in os.listdir(self.runtime)
                       if re.fullmatch(r"wayland-\d+", n)]
            if sockets and not self.socket:
                self.socket = os.path.join(self.runtime, sockets[0])
            with open(display_file) as f:
                self.x_display = f.read().strip() or None
            if self.socket and self.x_display:
                break
            time.sleep(0.1)
        if not self.socket:
            self.close()
            with open(self.log_path) as f:
                sys.exit("sway did not start:\n" + f.read()[-2000:])
        # Until sway has drawn its background, the output is black.
        self.background = bytes(BACKGROUND) * (OUTPUT_WIDTH * OUTPUT_HEIGHT)
        while self.screen_pixels() != self.background:
            if time.monotonic() > deadline:
                self.close()
                sys.exit("sway shows no background")
            time.sleep(0.05)

    @property
    def pid(self):
        return self.proc.pid

    def xwayland_pid(self):
        """sway's Xwayland: wlroots starts it through a forked child, so it is found by its
        display rather than as sway's child."""
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if (os.path.basename(argv[0]) == b"Xwayland" and len(argv) > 1
                    and argv[1].decode() == self.x_display):
                return int(pid)
        return None

    def screen_pixels(self):
        """The whole output's pixels, RGB (grim asks sway for a copy of it, as PPM)."""
        ppm = subprocess.run(["grim", "-t", "ppm", "-"], env=self.client_env(),
                             capture_output=True, check=True).stdout
        # "P6\n<width> <height>\n255\n", then the pixels.
        return ppm.split(b"\n", 3)[3]

    def client_env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "WAYLAND_DISPLAY": self.socket,
                "XDG_RUNTIME_DIR": self.runtime}

    def close(self):
        xwayland = self.xwayland_pid()
        rb.stop(self.proc)
        # Xwayland ends with its compositor; if it lingers, it goes too.
        deadline = time.monotonic() + 5
        while xwayland and self.xwayland_pid() == xwayland:
            if time.monotonic() > deadline:
                os.kill(xwayland, signal.SIGKILL)
                break
            time.sleep(0.05)


def sway_without_xwayland(sway, work):
    """sway, or a sway started afresh when a clock before has made it start Xwayland."""
    if sway and not sway.xwayland_pid():
        return sway
    if sway:
        sway.close()
    return Sway(tempfile.mkdtemp(prefix="sway-", dir=work))


class Server:
    """sway and its Xwayland, read together and apart: the compositor's part of a clock."""

    def __init__(self, sway):
        self.pids = {"sway": sway.pid}
        xwayland = sway.xwayland_pid()
        if xwayland:
            self.pids["Xwayland"] = xwayland

    def sample(self):
        return {name: (rb.cpu_ns(pid), rb.context_switches(pid))
                for name, pid in self.pids.items()}


def clock_env(sway, home, extra):
    """A clock's environment as sway gives it to its clients: both displays."""
    env = bench_setup.clock_env(sway.x_display, home, extra)
    env["WAYLAND_DISPLAY"] = sway.socket
    return env


def wait_for_background(sway):
    """Until the last clock's surface has gone from the output."""
    deadline = time.monotonic() + 10
    while sway.screen_pixels() != sway.background:
        if time.monotonic() > deadline:
            raise rb.ClockDied("the output still shows the clock before")
        time.sleep(0.05)


def wait_for_pixels(sway, proc, started):
    """Polls the output until something other than the background shows."""
    while True:
        if proc.poll() is not None:
            raise rb.ClockDied(f"exited with {proc.returncode} before showing anything")
        if sway.screen_pixels() != sway.background:
            return time.monotonic()
        if time.monotonic() - started > rb.MAP_TIMEOUT_S:
            raise rb.ClockDied("nothing shown")
        time.sleep(0.02)


def stop_traced(proc, clock):
    """strace, when stopped, lets its tracee go on: the clock is ended first."""
    if clock.get("traced") and proc.poll() is None:
        try:
            os.kill(clock_pid(proc, clock), 15)
            proc.wait(5)
        except (rb.ClockDied, ProcessLookupError, subprocess.TimeoutExpired):
            pass


def clock_pid(proc, clock):
    """The clock's own process: under strace, strace's child."""
    if not clock.get("traced"):
        return proc.pid
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                children = f.read().split()
        except OSError:
            children = []
        if children:
            return int(children[0])
        time.sleep(0.01)
    raise rb.ClockDied("strace started nothing")


def measure(clock, sway, tick_seconds):
    home = tempfile.mkdtemp(prefix=f"orlune-bench-{clock['name'].replace(' ', '-')}-")
    log_path = os.path.join(home, "stderr.log")
    trace_path = os.path.join(home, "strace.log")
    try:
        wait_for_background(sway)
        env = clock_env(sway, home, clock.get("env", {}))
        argv = clock["argv"]
        if clock.get("x11") and os.geteuid() == 0:
            # Xwayland lets in only sway's user.
            for path in (home, env["XDG_RUNTIME_DIR"]):
                os.chown(path, 65534, 65534)
            argv = SWAY_USER + argv
        if clock.get("traced"):
            env["WAYLAND_DEBUG"] = "client"
            argv = ["strace", "-f", "-qq", "-e", "trace=sendmsg,sendto,write,writev",
                    "-e", "signal=none", "-o", trace_path] + argv
        with open(log_path, "w") as stderr:
            started = time.monotonic()
            proc = subprocess.Popen(argv, env=env, cwd=home, stdout=subprocess.DEVNULL,
                                    stderr=stderr)
        try:
            return watch(clock, proc, sway, started, tick_seconds, log_path, trace_path)
        finally:
            stop_traced(proc, clock)
            rb.stop(proc)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def measure_idle(sway, tick_seconds):
    """sway with no clock on the output, over an interval as long: what the compositor costs
    by itself (a headless output still has frames to time). It starts no Xwayland."""
    wait_for_background(sway)
    server = Server(sway)
    time.sleep(rb.TICK_START_S)
    t0, s0 = time.monotonic(), server.sample()
    time.sleep(tick_seconds)
    t1, s1 = time.monotonic(), server.sample()
    per_minute = 60.0 / (t1 - t0)
    result = {}
    for name in s0:
        result[f"{name}_cpu_min_ms"] = (s1[name][0] - s0[name][0]) / 1e6 * per_minute
        result[f"{name}_csw_min"] = (s1[name][1] - s0[name][1]) * per_minute
    result["server_cpu_min_ms"] = sum(result[f"{n}_cpu_min_ms"] for n in s0)
    result["server_csw_min"] = sum(result[f"{n}_csw_min"] for n in s0)
    result["both_cpu_min_ms"] = result["server_cpu_min_ms"]
    result["xwayland_started"] = bool(sway.xwayland_pid())
    return result


def file_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def watch(clock, proc, sway, started, tick_seconds, log_path, trace_path):
    mapped = wait_for_pixels(sway, proc, started)
    pid = clock_pid(proc, clock)
    startup_ticks = rb.cpu_ticks(pid)
    server = Server(sway)

    rb.sleep_until(mapped + rb.TICK_START_S, proc)
    t0, ns0, csw0, s0 = time.monotonic(), rb.cpu_ns(pid), rb.context_switches(pid), server.sample()
    threads0 = switches_by_thread(pid)
    log0, trace0 = file_size(log_path), file_size(trace_path)

    rb.sleep_until(mapped + rb.MEMORY_AT_S, proc)
    memory = rb.status_kib(pid)
    libraries = rb.mapped_libraries(pid)
    # No Xwayland ran before the clock started: one that runs now, the clock made sway start.
    xwayland = sway.xwayland_pid()
    xwayland_memory = rb.status_kib(xwayland) if xwayland else {"VmRSS": 0, "RssAnon": 0}

    rb.sleep_until(t0 + tick_seconds, proc)
    t1, ns1, csw1, s1 = time.monotonic(), rb.cpu_ns(pid), rb.context_switches(pid), server.sample()
    threads1 = switches_by_thread(pid)
    log1, trace1 = file_size(log_path), file_size(trace_path)
    per_minute = 60.0 / (t1 - t0)

    result = {
        "map_ms": (mapped - started) * 1000,
        "startup_cpu_ms": startup_ticks * 1000 / rb.CLK_TCK,
        "cpu_min_fine_ms": (ns1 - ns0) / 1e6 * per_minute,
        "csw_min": (csw1 - csw0) * per_minute,
        "rss_kib": memory["VmRSS"],
        "anon_kib": memory["RssAnon"],
        "file_kib": memory["RssFile"],
        "threads": memory["Threads"],
        "libraries": libraries,
        "xwayland_started": bool(xwayland),
        "xwayland_rss_kib": xwayland_memory["VmRSS"],
        "xwayland_anon_kib": xwayland_memory["RssAnon"],
        "rss_with_xwayland_kib": memory["VmRSS"] + xwayland_memory["VmRSS"],
        "anon_with_xwayland_kib": memory["RssAnon"] + xwayland_memory["RssAnon"],
    }
    server_ns = server_csw = 0
    for name in s0:
        ns = s1[name][0] - s0[name][0]
        csw = s1[name][1] - s0[name][1]
        result[f"{name}_cpu_min_ms"] = ns / 1e6 * per_minute
        result[f"{name}_csw_min"] = csw * per_minute
        server_ns += ns
        server_csw += csw
    result["server_cpu_min_ms"] = server_ns / 1e6 * per_minute
    result["server_csw_min"] = server_csw * per_minute
    result["both_cpu_min_ms"] = ((ns1 - ns0) + server_ns) / 1e6 * per_minute
    result["startup_line"] = first_line(log_path, "Orlune: ")
    result["thread_csw_min"] = {name: (threads1[name] - threads0.get(name, 0)) * per_minute
                                for name in threads1}

    if clock.get("paint_log") or clock.get("traced"):
        stop_traced(proc, clock)
        rb.stop(proc)
    if clock.get("paint_log"):
        with open(log_path) as f:
            result["paints"] = [int(m.group(1)) for m in map(rb.PAINT_LINE.match, f) if m]
    if clock.get("traced"):
        result.update(traffic(trace_path, trace0, trace1, log_path, log0, log1, per_minute))
    return result


def switches_by_thread(pid):
    """Context switches of the live threads, summed by thread name: which of them wakes."""
    by_name = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            count = 0
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches",
                                        "nonvoluntary_ctxt_switches")):
                        count += int(line.split()[1])
        except FileNotFoundError:
            continue
        by_name[name] = by_name.get(name, 0) + count
    return by_name


def first_line(path, prefix):
    with open(path, errors="replace") as f:
        return next((line.strip() for line in f if line.startswith(prefix)), "")


def section(path, begin, end):
    with open(path, "rb") as f:
        f.seek(begin)
        return f.read(end - begin).decode(errors="replace")


def traffic(trace_path, trace0, trace1, log_path, log0, log1, per_minute):
    """What the clock wrote over the interval, from its strace log, and the buffer area it
    marked damaged, from its WAYLAND_DEBUG lines. Every write counts but those to stderr
    (WAYLAND_DEBUG's own lines) and 8-byte writes, which are eventfd wake-ups between threads:
    what is left goes to the display's socket (and D-Bus, where a clock talks to it)."""
    sent = calls = 0
    for line in section(trace_path, trace0, trace1).splitlines():
        m = WRITE_CALL.match(line)
        if not m or m.group(2) == "2":
            continue
        size = int(m.group(3))
        if m.group(1) == "write" and size == 8:
            continue
        sent += size
        calls += 1
    damage = commits = 0
    debug = section(log_path, log0, log1)
    for m in DAMAGE.finditer(debug):
        damage += int(m.group(3)) * int(m.group(4))
    commits = len(COMMIT.findall(debug))
    return {"sent_bytes_min": sent * per_minute, "send_calls_min": calls * per_minute,
            "damage_px_min": damage * per_minute, "commits_min": commits * per_minute,
            "wayland_debug": bool(commits)}


# ---------------------------------------------------------------------------------------------


def conky_version():
    out = subprocess.run(["conky", "--version"], capture_output=True, text=True).stdout
    first = out.splitlines()[0] if out else ""
    return first.split()[1] if len(first.split()) > 1 else "?"


def summarize(results):
    medians = {}
    for name, runs in results.items():
        keys = [k for k in runs[0] if isinstance(runs[0][k], (int, float))
                and not isinstance(runs[0][k], bool)]
        medians[name] = {k: statistics.median(r[k] for r in runs if k in r) for k in keys}
    return medians


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("orlune", help="path of the orlune binary")
    parser.add_argument("--setting", choices=["wayland-qt5", "wayland-qt6"],
                        help="which Qt the binary is built with (default: the system's)")
    parser.add_argument("--runs", type=int, default=5, help="starts per clock (default 5)")
    parser.add_argument("--tick-seconds", type=float, default=20.0,
                        help="interval for CPU per minute (default 20)")
    parser.add_argument("--out", default=os.path.join(REPO, "docs"),
                        help="folder for the result file and the report (default docs/)")
    args = parser.parse_args()
    # Stopped from outside, it still ends its sway and the clock it runs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if args.tick_seconds < rb.MEMORY_AT_S - rb.TICK_START_S:
        parser.error(f"--tick-seconds must be at least {rb.MEMORY_AT_S - rb.TICK_START_S:g}")
    orlune = os.path.abspath(args.orlune)
    if not os.access(orlune, os.X_OK):
        sys.exit(f"not an executable: {orlune}")
    qt = (args.setting or "").removeprefix("wayland-qt") or subprocess.run(
        [os.path.join(REPO, "tools", "system-qt.sh")], capture_output=True,
        text=True).stdout.strip()
    setting = f"wayland-qt{qt}"

    bench_setup.install_missing(PACKAGES[qt])
    shapedclock = rb.package_file(EXAMPLES[qt], "/shapedclock")
    conky = conky_version()
    conky_env = {"ORLUNE_BENCH_CONKY": CONKY_DIR, "ORLUNE_BENCH_FACE": FACE,
                 "ORLUNE_BENCH_SIZE": str(FACE_SIZE)}
    clocks = [
        {"name": "orlune", "argv": [orlune], "version": rb.orlune_version() + f" (Qt {qt})"},
        {"name": "conky", "argv": ["conky", "-c", os.path.join(CONKY_DIR, "conky.conf")],
         "env": conky_env, "x11": True, "version": "conky " + conky},
        {"name": rb.REFERENCE, "argv": [shapedclock], "env": {"QT_QPA_PLATFORM": "wayland"},
         "version": "Qt " + rb.package_version(EXAMPLES[qt])},
        {"name": "xclock", "argv": ["xclock", "-analog", "-update", "1"], "x11": True,
         "version": "x11-apps " + rb.package_version("x11-apps")},
    ]
    paint_clock = dict(clocks[0], name="orlune with its paint log", paint_log=True,
                       env={"QT_LOGGING_RULES": "orlune.paint.debug=true"})
    traced = [dict(c, name=c["name"] + " traced", traced=True) for c in clocks[:2]]
    # The clocks that start no Xwayland first, so that sway is started again less often.
    order = [clocks[0], clocks[2], traced[0], paint_clock, clocks[1], clocks[3], traced[1]]

    load_before = rb.loadavg()
    began = time.monotonic()
    results = {c["name"]: [] for c in clocks + traced}
    idle = []
    paint_runs = []
    work = tempfile.mkdtemp(prefix="orlune-bench-sway-")
    os.chmod(work, 0o711)
    sway = sway_without_xwayland(None, work)
    log(f"sway on {sway.socket}, Xwayland on demand on {sway.x_display}; {args.runs} rounds")
    try:
        for run in range(args.runs):
            sway = sway_without_xwayland(sway, work)
            idle.append(measure_idle(sway, args.tick_seconds))
            log(f"round {run + 1} no clock: sway {idle[-1]['sway_cpu_min_ms']:5.1f} ms per "
                f"minute, Xwayland {'started' if idle[-1]['xwayland_started'] else 'not started'}")
            for clock in order:
                sway = sway_without_xwayland(sway, work)
                try:
                    r = measure(clock, sway, args.tick_seconds)
                except rb.ClockDied as e:
                    sys.exit(f"{clock['name']}: {e}")
                if clock is paint_clock:
                    paint_runs.append(r["paints"])
                    log(f"round {run + 1} {clock['name']}: {len(r['paints'])} paints")
                    continue
                results[clock["name"]].append(r)
                log(f"round {run + 1} {clock['name']:14} shown {r['map_ms']:5.0f} ms, "
                    f"CPU/min {r['cpu_min_fine_ms']:5.1f} ms, sway "
                    f"{r.get('sway_cpu_min_ms', 0):5.1f} ms, Xwayland " +
                    (f"{r.get('Xwayland_cpu_min_ms', 0):5.1f} ms, {r['xwayland_rss_kib']} KiB"
                     if r["xwayland_started"] else "not started") +
                    f", csw/min {r['csw_min']:.0f}, "
                    f"RSS {r['rss_kib']} KiB, anon {r['anon_kib']} KiB" +
                    (f", sent {r['sent_bytes_min']:.0f} B/min, damage "
                     f"{r['damage_px_min']:.0f} px/min" if clock.get("traced") else ""))
                if clock["name"] == "orlune" and "layer surface" not in r["startup_line"]:
                    sys.exit(f"orlune is not a layer surface: {r['startup_line']!r}")
    finally:
        sway.close()
        shutil.rmtree(work, ignore_errors=True)
    elapsed = time.monotonic() - began
    medians = summarize(results)
    for name in medians:
        runs = results[name]
        medians[name]["xwayland_starts"] = sum(r["xwayland_started"] for r in runs)
        medians[name]["starts"] = len(runs)
        if not medians[name]["xwayland_starts"]:
            for key in ("xwayland_rss_kib", "xwayland_anon_kib"):
                del medians[name][key]
        threads = sorted({t for r in runs for t in r["thread_csw_min"]})
        medians[name]["thread_csw_min"] = {
            t: statistics.median(r["thread_csw_min"].get(t, 0) for r in runs) for t in threads}
    for name in ("orlune", "conky"):
        for key in ("sent_bytes_min", "send_calls_min", "damage_px_min", "commits_min"):
            medians[name][key] = medians[name + " traced"][key]
    timing = rb.paint_timing(paint_runs)
    startup_line = results["orlune"][0]["startup_line"]

    machine = rb.machine_description()
    machine["qt"] = rb.package_version(QT_CORE[qt]) if qt == "5" else qt6_version()
    machine.pop("xvfb")
    machine["sway"] = rb.package_version("sway")
    machine["conky"] = rb.package_version("conky-all")
    machine["xwayland"] = rb.package_version("xwayland")
    data = compose_report.setting_result(
        setting=setting, server="sway + Xwayland", peer="conky", machine=machine,
        clocks=[dict(name=c["name"], version=c["version"], **medians[c["name"]])
                for c in clocks],
        idle=dict(summarize({"idle": idle})["idle"],
                  xwayland_starts=sum(r["xwayland_started"] for r in idle), starts=len(idle)),
        timing=timing, runs=args.runs, tick_seconds=args.tick_seconds,
        load_before=load_before, load_after=rb.loadavg(), elapsed=elapsed,
        notes=[f"Orlune said: {startup_line}", XWAYLAND_NOTE,
               CONKY_NOTE.format(version=conky)])
    path = compose_report.write_result(args.out, data)
    report = compose_report.compose(args.out)
    log("")
    for target in data["targets"]:
        log(f"{'PASS' if target['pass'] else 'MISS'}  {target['name']}: {target['measured']}")
    log(f"\nWrote {path} and {report}")


def qt6_version():
    for package in ("libqt6core6t64", "libqt6core6"):
        version = rb.package_version(package)
        if version != "?":
            return version
    return "?"


if __name__ == "__main__":
    main()
