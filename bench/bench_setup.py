"""What the X11 bench (bench/run_bench.py), the soak (bench/soak.py) and the Wayland bench
(bench/wayland_bench.py) set up alike: the packages they need, a private Xvfb, the environment a
clock starts in, and their log.
"""

import os
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def log(message):
    print(message, flush=True)


def install_missing(packages):
    missing = [p for p in packages
               if "install ok installed" not in subprocess.run(
                   ["dpkg-query", "-W", "-f=${Status}", p],
                   capture_output=True, text=True).stdout]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    log("Installing: " + " ".join(missing))
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y",
                           "-qq", "--no-install-recommends"] + missing, check=True)


class Xvfb:
    """A private X server; -noreset keeps it from resetting (and re-reading its keymap, which
    delays the next client by ~80 ms) whenever the last clock has gone."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.proc.kill()
            sys.exit("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def clock_env(display, home, extra):
    # The user's own Qt and display settings stay out: every clock gets Qt's defaults.
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("QT_") and k not in (
               "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR",
               "XDG_CONFIG_HOME", "HOME")}
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env.update(HOME=home, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    env.update(extra)
    return env
