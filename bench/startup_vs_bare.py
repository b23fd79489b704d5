#!/usr/bin/env python3
"""The program's start-up to its first drawn frame (the login screen) and its resident memory at
that moment, against a bare Qt Quick Controls Material window with a 50-row list
(bench/bare_window.cpp), started in turn. Qt's scene graph says when it has rendered a frame
(qt.scenegraph.time.renderloop); the memory is read from /proc then. Prints min, median and max
of each and the ratios of the medians; asserts nothing. Needs a display and a session bus with a
keyring, as the program does:

  dbus-run-session -- bash scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" \\
      python3 bench/startup_vs_bare.py [BUILD] [RUNS] [--phases]

BUILD is a build folder with the tests on and without the sanitizers (default build), RUNS the
runs of each (default 15).

Two more are started in turn: the bare window drawing what the login screen draws, in plain
controls (bare_window --login), so that the program is also set against the same content; and,
where the build has it, the bare window linked with the printing, PDF and reader libraries
(bench_bare_window_print_libs): what loading those libraries costs.

--phases adds runs that log the scene graph's steps and prints, for each, the median time from
the process's start to Qt choosing its renderer, making the render loop, making the OpenGL
context and drawing the first frame, with the offscreen passes that frame needed and the shader
programs Qt compiled for it. Those runs log more, so their times are not the ones above.
"""

import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

arguments = [a for a in sys.argv[1:] if a != "--phases"]
phases = "--phases" in sys.argv[1:]
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(arguments[0] if arguments else os.path.join(root, "build"))
runs = int(arguments[1]) if len(arguments) > 1 else 15

# The login screen needs no server: nothing listens on port 9.
PROGRAM = [os.path.join(build, "src", "tesseladmin"), "--api-base-url", "http://127.0.0.1:9/api/v1"]
BARE = [os.path.join(build, "bench", "bench_bare_window")]
BARE_PRINT_LIBS = [os.path.join(build, "bench", "bench_bare_window_print_libs")]

# The bare window drawing what the login screen draws, in plain controls.
LOGIN_LIKE = BARE + ["--login", os.path.join(root, "assets", "icons")]

COMMANDS = {"program": PROGRAM, "bare": BARE, "login-like window": LOGIN_LIKE}
if os.path.exists(BARE_PRINT_LIBS[0]):
    COMMANDS["bare + printing libraries"] = BARE_PRINT_LIBS

# What the scene graph logs at each step, as --phases reports it.
STEPS = (("renderer chosen", "Using QRhi"), ("render loop made", "basic render loop"),
         ("OpenGL context made", "Created OpenGL context"), ("first frame", "frame rendered"))


def started(command, home, logging):
    environment = dict(os.environ, QT_LOGGING_RULES=logging, QSG_RENDER_LOOP="basic",
                       QT_MESSAGE_PATTERN="%{time process} %{message}")
    # A home of its own each run: no settings, log or Qt shader cache of an earlier run. Mesa
    # keeps its own cache under the user's home from the password file, warm as on any machine
    # that has drawn a window before.
    environment["HOME"] = home
    environment["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    environment["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
    environment.pop("XDG_CACHE_HOME", None)
    return subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)


def first_frame(command):
    """Seconds from the start to the first rendered frame, and the resident MiB then."""
    with tempfile.TemporaryDirectory() as home:
        begun = time.monotonic()
        process = started(command, home, "qt.scenegraph.time.renderloop.debug=true")
        try:
            for line in process.stderr:
                if "frame rendered" in line:
                    seconds = time.monotonic() - begun
                    with open(f"/proc/{process.pid}/status") as status:
                        rss = next(int(l.split()[1]) for l in status if l.startswith("VmRSS:")) / 1024
                    return seconds, rss
            raise SystemExit(f"{command[0]} ended without drawing a frame")
        finally:
            process.terminate()
            process.wait()


def first_frame_steps(command):
    """Milliseconds from the process's start to each of STEPS, the offscreen passes drawn before
    the first frame, and the shader programs Qt compiled (its cache files in the fresh home)."""
    with tempfile.TemporaryDirectory() as home:
        process = started(command, home, "qt.scenegraph.general=true;qt.rhi.general=true;"
                                         "qt.scenegraph.time.renderloop.debug=true;"
                                         "qt.scenegraph.time.renderer.debug=true")
        reached, passes = {}, 0
        try:
            for line in process.stderr:
                for name, text in STEPS:
                    if text in line and name not in reached:
                        reached[name] = float(line.split()[0]) * 1000
                # Each renderer reports its time; the window's own comes last, with the frame.
                if "time in renderer" in line:
                    passes += 1
                if "frame rendered" in line:
                    programs = len(glob.glob(os.path.join(home, ".cache", "qtshadercache-*", "*")))
                    return reached, passes - 1, programs
            raise SystemExit(f"{command[0]} ended without drawing a frame")
        finally:
            process.terminate()
            process.wait()


def summary(name, values, unit):
    return (f"{name:<40} min {min(values):8.3f}  median {statistics.median(values):8.3f}  "
            f"max {max(values):8.3f} {unit}")


results = {name: ([], []) for name in COMMANDS}
for command in COMMANDS.values():  # warm the file cache for all
    first_frame(command)
for _ in range(runs):
    for name, command in COMMANDS.items():
        seconds, rss = first_frame(command)
        results[name][0].append(seconds)
        results[name][1].append(rss)
for name in results:
    print(summary(f"{name}: first frame", results[name][0], "s"))
    print(summary(f"{name}: resident", results[name][1], "MiB"))
for name, floor in [(name, "bare") for name in results if name != "bare"] + [("program", "login-like window")]:
    for index, what in ((0, "first frame"), (1, "resident")):
        ratio = statistics.median(results[name][index]) / statistics.median(results[floor][index])
        print(f"{name} / {floor}, {what}: {ratio:.2f}")

if phases:
    steps = {name: ({step: [] for step, _ in STEPS}, [], []) for name in COMMANDS}
    for _ in range(runs):
        for name, command in COMMANDS.items():
            reached, passes, programs = first_frame_steps(command)
            for step, milliseconds in reached.items():
                steps[name][0][step].append(milliseconds)
            steps[name][1].append(passes)
            steps[name][2].append(programs)
    for name, (times, passes, programs) in steps.items():
        shown = "  ".join(f"{step} {statistics.median(values):.0f}" for step, values in times.items() if values)
        print(f"{name}: ms from the start to {shown}; offscreen passes {statistics.median(passes):.0f}, "
              f"shader programs {statistics.median(programs):.0f}")
