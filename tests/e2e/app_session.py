"""The program as a clerk runs it, for the end-to-end tests.

An AppSession starts, for one test:
  - its own X display (Xvfb), on which it stands in for the window manager only in giving a new
    window the keyboard focus;
  - the server stand-in over HTTPS with a certificate of its own (in-memory database, control
    endpoint on), as scripts/run.sh runs it;
  - the installed `tesseladmin` under gdb, so that a crash anywhere ends the test with the first
    lines of its backtrace, with its own settings, data, cache and home folders and the
    accessibility bridge on.

The D-Bus session and the keyring are the test process's own: the test command runs each test
file under `dbus-run-session -- bash scripts/with-keyring.sh`. The stored login is cleared before
each start, so the tests of one file do not depend on one another.

The tests reach the program only as a person or a screen reader does: keys and clicks sent to the
X display (xdotool), clicks at the positions the accessibility tree reports, and the tree itself
over AT-SPI. They wait for conditions (a node in the tree, a text, a request the stand-in
counted), never for a fixed time.

Settings (environment):
  TESSEL_E2E_PROGRAM    the program to run; wins over --program (e.g. a sanitizer build's)
  TESSEL_E2E_DEVSERVER  the server stand-in; wins over --devserver
  TESSEL_E2E_GDB        0 runs the program without gdb (a sanitizer build reports by itself)
  TESSEL_E2E_TIMEOUT_SCALE  multiplies every deadline (slow builds), default 1
  TESSEL_ARTIFACTS_DIR  where the screenshots and, after a failure, the logs are kept
  TESSEL_FIXTURES_DIR   tests/fixtures
"""

import argparse
import atexit
import ctypes
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# Filled by main() from the command line and the environment.
CONFIG = {
    "program": None,
    "devserver": None,
    "artifacts": None,
    "fixtures": None,
    "use_gdb": True,
    "timeout_scale": 1.0,
}

# Generous: a sanitizer build under gdb on a machine whose two cores are busy with other builds.
DEFAULT_TIMEOUT = 90.0
SCREEN = "1600x1000x24"
APP_NAME = "tesseladmin"
WINDOW_TITLE = "Velmora Tessel Admin"
# Signals that end the program as a crash. SIGTERM and SIGKILL come only from the harness.
CRASH_SIGNALS = ("SIGSEGV", "SIGABRT", "SIGBUS", "SIGFPE", "SIGILL", "SIGTRAP", "SIGSYS")


def deadline(seconds=None):
    return time.monotonic() + (seconds or DEFAULT_TIMEOUT) * CONFIG["timeout_scale"]


# ---- The accessibility tree ----------------------------------------------------------------------


class Node:
    """One object of the accessibility tree as it was when the tree was read. Its box and its
    description are read when first asked for: the tree is read often, over D-Bus, a value at a
    time."""

    def __init__(self, acc, role, name, states, depth, parent):
        self.acc = acc
        self.role = role
        self.name = name
        self.states = states
        self.depth = depth
        self.parent = parent
        self._extents = None
        self._description = None

    def _box(self):
        if self._extents is None:
            extents = self.acc.get_extents(Atspi.CoordType.SCREEN)
            self._extents = (extents.x, extents.y, extents.width, extents.height)
        return self._extents

    @property
    def x(self):
        return self._box()[0]

    @property
    def y(self):
        return self._box()[1]

    @property
    def width(self):
        return self._box()[2]

    @property
    def height(self):
        return self._box()[3]

    @property
    def description(self):
        if self._description is None:
            self._description = self.acc.get_description() or ""
        return self._description

    @property
    def center(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def has(self, state):
        return state in self.states

    @property
    def text(self):
        """The text of an editable field (what it holds, not its name)."""
        try:
            if self.acc.get_text_iface() is None:
                return ""
            return Atspi.Text.get_text(self.acc, 0, Atspi.Text.get_character_count(self.acc))
        except GLib.Error:
            return ""

    @property
    def value(self):
        iface = self.acc.get_value_iface()
        return None if iface is None else Atspi.Value.get_current_value(self.acc)

    def ancestors(self):
        node = self.parent
        while node is not None:
            yield node
            node = node.parent

    def inside(self, other):
        return any(a is other for a in self.ancestors())

    def __str__(self):
        states = ",".join(sorted(s for s in self.states if s in ("focused", "checked", "selected", "enabled")))
        try:
            box = f"@{self.x},{self.y} {self.width}x{self.height}"
        except GLib.Error:
            box = "(gone)"
        return f"[{self.role}] {self.name!r} ({states}) {box}"


def _state_names(acc):
    state_set = acc.get_state_set()
    names = set()
    for state in state_set.get_states():
        names.add(state.value_nick)
    return frozenset(names)


class Tree:
    """A reading of the program's whole accessibility tree, with look-ups."""

    def __init__(self, nodes):
        self.nodes = nodes

    def __iter__(self):
        return iter(self.nodes)

    def find_all(self, role=None, name=None, name_prefix=None, name_contains=None, state=None, within=None,
                 showing=True):
        found = []
        for node in self.nodes:
            if role is not None and node.role not in ((role,) if isinstance(role, str) else role):
                continue
            if name is not None and node.name != name:
                continue
            if name_prefix is not None and not node.name.startswith(name_prefix):
                continue
            if name_contains is not None and name_contains not in node.name:
                continue
            if state is not None and not node.has(state):
                continue
            if within is not None and not node.inside(within):
                continue
            if showing and not node.has("showing"):
                continue
            found.append(node)
        return found

    def find(self, **criteria):
        found = self.find_all(**criteria)
        return found[0] if found else None

    def focused(self):
        focused = [n for n in self.nodes if n.has("focused")]
        return focused[-1] if focused else None

    def texts(self):
        """Every shown text a person reads: the names of labels, headings and alerts."""
        return [n.name for n in self.nodes if n.has("showing") and n.name]

    def dump(self):
        return "\n".join("  " * n.depth + str(n) for n in self.nodes)


def read_tree(app):
    """Walks the program's tree. Objects that are not visible, and what they hold, are skipped:
    a person cannot see them, and Qt keeps hidden pages' items in the tree."""
    nodes = []

    def walk(acc, depth, parent):
        try:
            states = _state_names(acc)
            if parent is not None and "visible" not in states:
                return
            node = Node(acc, acc.get_role_name(), acc.get_name() or "", states, depth, parent)
            nodes.append(node)
            count = acc.get_child_count()
        except GLib.Error:
            # The object went while it was read (a dialog closing): it is simply not there.
            return
        for index in range(count):
            try:
                child = acc.get_child_at_index(index)
            except GLib.Error:
                continue
            if child is not None:
                walk(child, depth + 1, node)

    walk(app, 0, None)
    return Tree(nodes)


# ---- X display ---------------------------------------------------------------------------------


class _XClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def send_window_close(display, window_id):
    """Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def start_xvfb(log_path):
    """A display of its own: Xvfb picks a free number and writes it to a pipe."""
    read_end, write_end = os.pipe()
    log = open(log_path, "wb")
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    os.close(write_end)
    number = b""
    end = deadline(60)
    with os.fdopen(read_end, "rb") as pipe:
        while time.monotonic() < end:
            chunk = pipe.read(1)
            if not chunk or chunk == b"\n":
                break
            number += chunk
    log.close()
    if not number:
        process.kill()
        raise RuntimeError("Xvfb did not report its display: " + open(log_path, errors="replace").read())
    return process, ":" + number.decode().strip()


# ---- The server stand-in -----------------------------------------------------------------------


class StandIn:
    """tesseladmin-devserver over HTTPS on a free port, with its own certificate."""

    def __init__(self, folder):
        self.folder = folder
        self.cert = os.path.join(folder, "cert.pem")
        self.key = os.path.join(folder, "key.pem")
        self.log_path = os.path.join(folder, "devserver.log")
        self.process = None
        self.base_url = None
        self.root_url = None
        self.context = None

    def start(self):
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", self.key, "-out", self.cert, "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"],
            check=True, capture_output=True)
        self.context = ssl.create_default_context(cafile=self.cert)
        out_path = os.path.join(self.folder, "devserver.out")
        with open(out_path, "wb") as out, open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [CONFIG["devserver"], "--port", "0", "--db", ":memory:", "--enable-control",
                 "--cert", self.cert, "--key", self.key],
                stdout=out, stderr=log, start_new_session=True)
        end = deadline(60)
        while time.monotonic() < end:
            with open(out_path, errors="replace") as out:
                match = re.search(r"^listening on (\S+)$", out.read(), re.M)
            if match:
                self.base_url = match.group(1)
                self.root_url = self.base_url[: -len("/api/v1")]
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the server stand-in did not start: " + open(self.log_path, errors="replace").read())

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(30)

    def request(self, method, path, body=None, token=None, form=None):
        """One request to the stand-in; path is absolute ("/__control/requests", "/api/v1/...").
        Returns (status, decoded JSON or raw bytes)."""
        headers = {}
        data = None
        if form is not None:
            data = urllib.parse.urlencode(form).encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        elif body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        if token:
            headers["Authorization"] = "Bearer " + token
        request = urllib.request.Request(self.root_url + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(request, context=self.context, timeout=60) as answer:
                status, raw, kind = answer.status, answer.read(), answer.headers.get("Content-Type", "")
        except urllib.error.HTTPError as error:
            status, raw, kind = error.code, error.read(), error.headers.get("Content-Type", "")
        if "json" in kind:
            return status, json.loads(raw)
        return status, raw

    def requests_seen(self):
        """{"METHOD /api/v1/path": count} since the start."""
        status, counts = self.request("GET", "/__control/requests")
        assert status == 200, counts
        return counts

    def token(self, user, password):
        status, answer = self.request("POST", "/api/v1/admin/auth/login", form={"username": user, "password": password})
        assert status == 200, answer
        return answer["access_token"]

    def cards_of(self, member_id, token):
        status, answer = self.request("GET", f"/api/v1/cards?user_id={member_id}", token=token)
        assert status == 200, answer
        return answer["items"]


# ---- The program -------------------------------------------------------------------------------


class ProgramDied(AssertionError):
    pass


class AppSession:
    """One run of the program for one test. Use start() in setUp and stop() in tearDown (or
    addCleanup)."""

    def __init__(self, test, name):
        self.test = test
        self.name = name
        self.root = tempfile.mkdtemp(prefix=f"tessel-e2e-{name}-")
        self.home = os.path.join(self.root, "home")
        self.work_dir = os.path.join(self.root, "work")
        for folder in (self.home, self.work_dir, os.path.join(self.root, "runtime")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.program_log = os.path.join(self.root, "program.log")
        self.display = Display.name
        self.server = StandIn(self.root)
        self.process = None
        self.app = None
        self.window_id = None
        self.shot_count = 0
        self.artifacts = os.path.join(CONFIG["artifacts"], "e2e", name)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts, exist_ok=True)
        self.ended = False

    # -- start and stop --

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("TESSEL_", "QT_", "XDG_"))}
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "LANG": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            # The AT-SPI bridge, whether or not a screen reader announced itself.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
        })
        return env

    def command(self):
        program = [CONFIG["program"], "--api-base-url", self.server.base_url, "--ca-certificate", self.server.cert]
        if not CONFIG["use_gdb"]:
            return program
        return ["gdb", "-q", "-nx", "-batch",
                "-ex", "set debuginfod enabled off",
                "-ex", "set pagination off",
                "-ex", "set startup-with-shell off",
                "-ex", "handle SIGPIPE SIGTERM SIGHUP SIGUSR1 SIGUSR2 nostop noprint pass",
                "-ex", "run",
                "-ex", "echo \\n==== backtrace ====\\n",
                "-ex", "bt 30",
                "-ex", "echo ==== threads ====\\n",
                "-ex", "thread apply all bt 8",
                "--args"] + program

    def start(self):
        self.test.addCleanup(self.stop)
        self.server.start()
        self.clear_stored_login()
        # The accessibility bus and its registry are started on demand; Qt looks for them once at
        # start-up and may miss them if they appear just then, so they are up before it starts.
        desktop = Atspi.get_desktop(0)
        desktop.clear_cache()
        desktop.get_child_count()
        with open(self.program_log, "wb") as log:
            self.process = subprocess.Popen(self.command(), cwd=self.work_dir, env=self.environment(),
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        self.app = self.wait_until(self._find_app, "the program on the accessibility bus", timeout=180)
        self.window_id = self.wait_until(self._main_window_id, "the program's window", timeout=120)
        self.focus_window(self.window_id)
        return self

    def program_pid(self):
        """The program's own process (gdb's child when it runs under gdb)."""
        if not CONFIG["use_gdb"]:
            return self.process.pid
        try:
            with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as children:
                pids = children.read().split()
        except OSError:
            return None
        return int(pids[0]) if pids else None

    def _find_app(self):
        pid = self.program_pid()
        if pid is None:
            return None
        desktop = Atspi.get_desktop(0)
        # The list of programs is kept up to date by signals that only a main loop would deliver;
        # read it afresh instead.
        desktop.clear_cache()
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            try:
                if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                    # Every value is read afresh: a cached one can be older than the screen.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            except GLib.Error:
                continue
        return None

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env={**os.environ, "DISPLAY": self.display},
                                capture_output=True, text=True, timeout=60)
        return result

    def _main_window_id(self):
        result = self.xdotool("search", "--onlyvisible", "--pid", self.program_pid() or 0, "--name", WINDOW_TITLE)
        ids = result.stdout.split()
        return int(ids[0]) if ids else None

    def focus_window(self, window_id):
        """What a window manager does for a new window: it gets the keyboard."""
        self.xdotool("windowfocus", "--sync", window_id)

    def focus_window_named(self, title):
        """Gives the keyboard to the program's window with this title, once it is shown (a dialog
        of the platform, which has a window of its own)."""
        def window():
            result = self.xdotool("search", "--onlyvisible", "--pid", self.program_pid() or 0, "--name",
                                  "^" + re.escape(title) + "$")
            ids = result.stdout.split()
            return int(ids[-1]) if ids else None
        window_id = self.wait_until(window, f"the window {title!r}")
        self.focus_window(window_id)
        return window_id

    def alive(self):
        if self.process is None or self.process.poll() is not None:
            return False
        if CONFIG["use_gdb"]:
            log = self._log_text()
            if "Program received signal" in log or "Program terminated with signal" in log:
                return False
        return True

    def _log_text(self):
        try:
            with open(self.program_log, errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def crash_report(self):
        """The signal and the first lines of the backtrace, or the end of the log."""
        log = self._log_text()
        match = re.search(r"^Program (received|terminated with) signal.*$", log, re.M)
        if match:
            start = match.start()
            trace = log[start:].split("==== threads ====")[0]
            lines = [line for line in trace.splitlines() if line.strip()]
            return "\n".join(lines[:25])
        return "\n".join(log.splitlines()[-40:])

    def assert_alive(self, where=""):
        if self.alive():
            return
        # gdb writes the backtrace once the program has stopped; give it the time to.
        if self.process is not None:
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                pass
        self._keep_logs()
        raise ProgramDied(f"the program died{(' ' + where) if where else ''}:\n{self.crash_report()}")

    def stop(self):
        """Closes the window as its close button does and waits for the program to end; kills
        whatever is left. A program that crashes or hangs on the way out fails the test."""
        if self.ended:
            return
        self.ended = True
        problem = None
        try:
            if self.process is not None and self.alive() and self.window_id:
                send_window_close(self.display, self.window_id)
                end = deadline(60)
                while time.monotonic() < end and self.process.poll() is None:
                    time.sleep(0.05)
                if self.process.poll() is None:
                    problem = "the program did not end when its window was closed"
                else:
                    log = self._log_text()
                    if CONFIG["use_gdb"]:
                        if "exited normally" not in log and "exited with code" not in log:
                            problem = "the program crashed when its window was closed:\n" + self.crash_report()
                    elif self.process.returncode != 0:
                        problem = (f"the program ended with {self.process.returncode} when its window was closed:\n"
                                   + self.crash_report())
        finally:
            if self.process is not None and self.process.poll() is None:
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait(30)
            self.server.stop()
            if problem or self._test_failed():
                self._keep_logs()
            shutil.rmtree(self.root, ignore_errors=True)
        if problem:
            raise AssertionError(problem)

    def _test_failed(self):
        outcome = getattr(self.test, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        failures = list(getattr(result, "failures", [])) + list(getattr(result, "errors", []))
        return any(test is self.test for test, _ in failures) or not getattr(outcome, "success", True)

    def _keep_logs(self):
        for log in ("program.log", "devserver.log"):
            path = os.path.join(self.root, log)
            if os.path.exists(path):
                shutil.copy(path, os.path.join(self.artifacts, log))
        if Display.process is not None and Display.process.poll() is None:
            self.screenshot("at-failure")

    def clear_stored_login(self):
        """The keyring belongs to the test process: a login stored by an earlier test goes."""
        subprocess.run(["secret-tool", "clear", "server", APP_NAME], capture_output=True, timeout=60)

    def stored_login(self):
        """The program's entries in the protected store (their attributes, not their secrets)."""
        result = subprocess.run(["secret-tool", "search", "--all", "server", APP_NAME], capture_output=True,
                                text=True, timeout=60)
        return re.findall(r"^attribute\.user = (.*)$", result.stdout + result.stderr, re.M)

    # -- waiting and looking --

    def wait_until(self, condition, what, timeout=None):
        """Calls condition until it gives something true, and returns that. Fails when the program
        dies meanwhile or the deadline passes."""
        end = deadline(timeout)
        last_error = None
        while True:
            if self.process is not None:
                self.assert_alive(f"while waiting for {what}")
            try:
                result = condition()
                if result:
                    return result
            except (GLib.Error, OSError) as error:
                last_error = error
            if time.monotonic() > end:
                break
            time.sleep(0.1)
        self.assert_alive(f"while waiting for {what}")
        detail = ""
        if self.app is not None:
            try:
                detail = "\nThe accessibility tree:\n" + self.tree().dump()
            except GLib.Error:
                pass
        if last_error:
            detail += f"\nLast error: {last_error}"
        self._keep_logs()
        self.test.fail(f"timed out waiting for {what}{detail}")

    def tree(self):
        return read_tree(self.app)

    def wait_for(self, what=None, timeout=None, **criteria):
        """The first shown node that matches, once there is one."""
        description = what or ", ".join(f"{k}={v!r}" for k, v in criteria.items())
        return self.wait_until(lambda: self.tree().find(**criteria), description, timeout)

    def wait_gone(self, what=None, timeout=None, **criteria):
        description = what or ", ".join(f"{k}={v!r}" for k, v in criteria.items())
        self.wait_until(lambda: self.tree().find(**criteria) is None, "no more " + description, timeout)

    def wait_for_focus(self, what, predicate, timeout=None):
        def focused():
            node = self.tree().focused()
            return node if node is not None and predicate(node) else None
        return self.wait_until(focused, what, timeout)

    def wait_for_request(self, key, count=1, timeout=None):
        """Until the stand-in has answered `key` ("POST /api/v1/cards") at least count times."""
        return self.wait_until(lambda: self.server.requests_seen().get(key, 0) >= count and
                               self.server.requests_seen(), f"{count} x {key} at the server stand-in", timeout)

    # -- acting as a person --

    def key(self, *keys):
        for key in keys:
            result = self.xdotool("key", "--clearmodifiers", key)
            if result.returncode != 0:
                self.test.fail(f"xdotool key {key}: {result.stderr}")

    def type(self, text):
        result = self.xdotool("type", "--delay", "40", text)
        if result.returncode != 0:
            self.test.fail(f"xdotool type: {result.stderr}")

    def click(self, node_or_point):
        """A left click at the middle of a node as the accessibility tree places it."""
        x, y = node_or_point.center if isinstance(node_or_point, Node) else node_or_point
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", "1")

    def scroll_into_view(self, find, what, area=None):
        """Turns the mouse wheel over `area` (a node, default the window) until the node that
        find() returns lies inside the window; returns it."""
        window = self.tree().find(role="frame")
        top, bottom = window.y, window.y + window.height
        for _ in range(40):
            node = find()
            if node is not None and node.y >= top and node.y + node.height <= bottom and node.height > 0:
                return node
            over = area() if callable(area) else area
            over = over or window
            if node is not None and node.y + node.height > bottom:
                button = 5
            else:
                button = 4
            self.xdotool("mousemove", "--sync", *over.center)
            self.xdotool("click", button)
            self.wait_until(lambda: True, "the scroll")
        self.test.fail(f"could not scroll {what} into view")

    def screenshot(self, step):
        """Keeps what the display shows now as test-artifacts/e2e/<test>/<nn>-<step>.png."""
        self.shot_count += 1
        path = os.path.join(self.artifacts, f"{self.shot_count:02d}-{step}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], capture_output=True,
                       timeout=120)
        return path

    def mean_colour(self, node, screenshot=None):
        """The mean colour (r, g, b in 0..255) the display shows inside the node's box."""
        path = screenshot or self.screenshot("colour")
        crop = f"{max(1, node.width)}x{max(1, node.height)}+{node.x}+{node.y}"
        result = subprocess.run(["convert", path, "-crop", crop, "+repage", "-resize", "1x1!", "-depth", "8",
                                 "txt:-"], capture_output=True, text=True, timeout=120)
        match = re.search(r"\((\d+),(\d+),(\d+)", result.stdout)
        if not match:
            self.test.fail(f"could not read the colours of {node}: {result.stderr}")
        return tuple(int(v) for v in match.groups())

    # -- roads every test takes --

    def login(self, user, password):
        """Logs in by keyboard, the way the login road checks in detail, and waits for the home
        screen's search field."""
        self.wait_for(role="text", name="اسم المستخدم", state="focused")
        self.type(user)
        self.key("Tab")
        self.type(password)
        self.key("Return")
        return self.wait_for(role="text", name="بحث...", what="the home screen's search field")

    def search(self, text):
        field = self.wait_for(role="text", name="بحث...")
        self.click(field)
        self.wait_for(role="text", name="بحث...", state="focused")
        self.key("ctrl+a")
        self.type(text)
        self.key("Return")
        return self.wait_for(role="list", name="نتائج البحث", what="the search results")

    def result_rows(self):
        tree = self.tree()
        results = tree.find(role="list", name="نتائج البحث")
        if results is None:
            return []
        return [n for n in tree.find_all(within=results) if n.parent is results]

    def member_heading(self):
        """The name at the top of the member detail screen (the first text beside his data), or
        None while no member is shown."""
        tree = self.tree()
        info = tree.find(role="panel", name="بيانات العضو")
        if info is None:
            return None
        return next((n for n in tree.nodes if n.parent is info.parent and n.role == "label"), None)

    def wait_for_member(self, name_prefix):
        """Until the detail screen shows the member whose name begins with name_prefix, with his
        cards section; returns the heading."""
        heading = self.wait_until(
            lambda: (lambda h: h if h is not None and h.name.startswith(name_prefix) else None)(self.member_heading()),
            f"the detail screen of {name_prefix!r}")
        self.wait_until(lambda: self.tree().find(name="الكروت", role="panel"), "his cards section")
        return heading

    def open_member(self, query, name_prefix):
        """Searches, clicks the result whose name begins with name_prefix and waits for his
        detail screen."""
        self.search(query)
        row = self.wait_until(lambda: next((r for r in self.result_rows() if r.name.startswith(name_prefix)), None),
                              f"a result row {name_prefix!r}")
        self.click(row)
        return self.wait_for_member(name_prefix)

    def toast(self, title, message=None, timeout=None):
        """Until a toast with this title (and message) shows."""
        def shown():
            for node in self.tree().find_all(role="alert"):
                if node.name == title and (message is None or node.description == message):
                    return node
            return None
        return self.wait_until(shown, f"the toast {title!r} {message or ''}", timeout)


class Display:
    """The test process's X display: one Xvfb, shared by its tests one after another."""

    process = None
    name = None
    folder = None

    @classmethod
    def start(cls):
        cls.folder = tempfile.mkdtemp(prefix="tessel-e2e-x-")
        atexit.register(cls.stop)
        cls.process, cls.name = start_xvfb(os.path.join(cls.folder, "xvfb.log"))

    @classmethod
    def stop(cls):
        if cls.process is not None and cls.process.poll() is None:
            os.killpg(cls.process.pid, signal.SIGKILL)
            cls.process.wait(30)
        shutil.rmtree(cls.folder, ignore_errors=True)


def private_accessibility_bus():
    """The accessibility bus is started by the session bus on first use, and puts its socket in
    the runtime folder it inherits, by default ~/.cache/at-spi/bus for every session of the user:
    tests running side by side would take over one another's bus. This session's gets a folder of
    its own, and the test's display, on whose root window it announces itself (not the display
    the tests themselves may have been started in)."""
    runtime = tempfile.mkdtemp(prefix="tessel-e2e-a11y-")
    atexit.register(shutil.rmtree, runtime, True)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "UpdateActivationEnvironment",
                  GLib.Variant("(a{ss})", ({"XDG_RUNTIME_DIR": runtime, "DISPLAY": Display.name},)),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def fixture(*parts):
    return os.path.join(CONFIG["fixtures"], *parts)


def main():
    """Runs the calling test file's tests. Arguments: --program, --devserver (each overridden by
    its environment variable), then unittest's own."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--program")
    parser.add_argument("--devserver")
    known, rest = parser.parse_known_args()
    CONFIG["program"] = os.environ.get("TESSEL_E2E_PROGRAM") or known.program
    CONFIG["devserver"] = os.environ.get("TESSEL_E2E_DEVSERVER") or known.devserver
    CONFIG["artifacts"] = os.environ.get("TESSEL_ARTIFACTS_DIR") or os.path.join(tempfile.gettempdir(), "tessel-e2e")
    CONFIG["fixtures"] = os.environ.get("TESSEL_FIXTURES_DIR") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
    CONFIG["use_gdb"] = os.environ.get("TESSEL_E2E_GDB", "1") != "0"
    CONFIG["timeout_scale"] = float(os.environ.get("TESSEL_E2E_TIMEOUT_SCALE", "1"))
    for what in ("program", "devserver"):
        if CONFIG[what]:
            CONFIG[what] = os.path.abspath(CONFIG[what])
        if not CONFIG[what] or not os.access(CONFIG[what], os.X_OK):
            sys.exit(f"app_session: no {what} to run ({CONFIG[what]!r}); pass --{what} or set "
                     f"TESSEL_E2E_{what.upper()}")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        sys.exit("app_session: no D-Bus session; run under dbus-run-session -- bash scripts/with-keyring.sh")
    # AT-SPI is reached through the session bus, not through a display: this process has none.
    os.environ.pop("DISPLAY", None)
    Display.start()
    private_accessibility_bus()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
