#!/usr/bin/env python3
"""The program's start-up to its first drawn frame (the login screen) and its resident memory at
that moment, against a bare Qt Quick Controls Material window with a 50-row list
(bench/bare_window.cpp), started in turn. Qt's scene graph says when it has rendered a frame
(qt.scenegraph.time.renderloop); the memory is read from /proc then. Prints min, median and max
of each and the ratios of the medians; asserts nothing. Needs a display and a session bus with a
keyring, as the program does:

  dbus-run-session -- bash scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" \\
      python3 bench/startup_vs_bare.py [BUILD] [RUNS]

BUILD is a build folder with the tests on and without the sanitizers (default build), RUNS the
runs of each (default 15).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15

# The login screen needs no server: nothing listens on port 9.
PROGRAM = [os.path.join(build, "src", "tesseladmin"), "--api-base-url", "http://127.0.0.1:9/api/v1"]
BARE = [os.path.join(build, "bench", "bench_bare_window")]


def first_frame(command):
    """Seconds from the start to the first rendered frame, and the resident MiB then."""
    environment = dict(os.environ, QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true",
                       QSG_RENDER_LOOP="basic")
    with tempfile.TemporaryDirectory() as home:
        # A home of its own each run: no settings or log of an earlier run.
        environment["HOME"] = home
        environment["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        environment["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
        started = time.monotonic()
        process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   text=True)
        try:
            for line in process.stderr:
                if "frame rendered" in line:
                    seconds = time.monotonic() - started
                    with open(f"/proc/{process.pid}/status") as status:
                        rss = next(int(l.split()[1]) for l in status if l.startswith("VmRSS:")) / 1024
                    return seconds, rss
            raise SystemExit(f"{command[0]} ended without drawing a frame")
        finally:
            process.terminate()
            process.wait()


def summary(name, values, unit):
    return (f"{name:<28} min {min(values):8.3f}  median {statistics.median(values):8.3f}  "
            f"max {max(values):8.3f} {unit}")


results = {"program": ([], []), "bare": ([], [])}
first_frame(PROGRAM)  # warm the file cache for both
first_frame(BARE)
for _ in range(runs):
    for name, command in (("program", PROGRAM), ("bare", BARE)):
        seconds, rss = first_frame(command)
        results[name][0].append(seconds)
        results[name][1].append(rss)
for name in results:
    print(summary(f"{name}: first frame", results[name][0], "s"))
    print(summary(f"{name}: resident", results[name][1], "MiB"))
for index, what in ((0, "first frame"), (1, "resident")):
    ratio = statistics.median(results["program"][index]) / statistics.median(results["bare"][index])
    print(f"program / bare, {what}: {ratio:.2f}")
