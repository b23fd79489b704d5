"""The program as a clerk runs it, for the end-to-end tests.

Each test file is one process with its own D-Bus session and keyring (the test command runs it
under `dbus-run-session -- bash scripts/with-keyring.sh`), its own X display (one Xvfb, which
its tests use one after another) and its own accessibility bus. An AppSession starts, for one
test:
  - the server stand-in over HTTPS with a certificate of its own (in-memory database, control
    endpoint on), as scripts/run.sh runs it;
  - the installed `tesseladmin` under gdb, so that a crash anywhere ends the test with the first
    lines of its backtrace, with its own home, settings, data, cache and working folders and the
    accessibility bridge on.
The stored login is cleared before each start, so the tests of one file do not depend on one
another. There is no window manager; the harness does the one thing of one that the tests need:
a new window of the program, and the program's window once a dialog window has gone, gets the
keyboard.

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
# gdb's line when the program stops on a signal it does not pass on quietly (a crash), or ends by
# one: 'Thread 1 "tesseladmin" received signal SIGSEGV, ...', 'Program terminated with signal ...'.
_CRASH_LINE = re.compile(r"^.*(received signal SIG\w+|terminated with signal SIG\w+).*$", re.M)


def deadline(seconds=None):
    return time.monotonic() + (seconds or DEFAULT_TIMEOUT) * CONFIG["timeout_scale"]


# ---- The accessibility tree ----------------------------------------------------------------------

ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
REGISTRY_ROOT = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
CALL_TIMEOUT_MS = 60000
# Marks that only steer the direction of a run of text (a card number kept left to right inside
# an Arabic sentence): a reader sees no character for them.
_DIRECTION_MARKS = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"))


def shown_text(text):
    return (text or "").translate(_DIRECTION_MARKS)


def _state_names(words):
    """The names of the states set in AT-SPI's two 32-bit words ("focused", "showing", ...)."""
    names = set()
    for word_index, word in enumerate(words):
        for bit in range(32):
            if word & (1 << bit):
                try:
                    names.add(Atspi.StateType(word_index * 32 + bit).value_nick)
                except ValueError:
                    pass
    return frozenset(names)


class AccessibilityBus:
    """The session's accessibility bus, spoken to directly: a screen reader's questions, many
    sent at once and answered as they come, which reads a whole screen in a fraction of the
    time that one question after another takes."""

    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        # Starts the bus (and so its registry) when it is not running yet.
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS,
                                    None).unpack()[0]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.context = GLib.MainContext.new()

    def call(self, target, interface, method, arguments=None):
        """One question; None when the object is gone."""
        return self.calls([(target, interface, method, arguments)])[0]

    def calls(self, questions):
        """Asks every (target, interface, method, arguments) at once; the answers in order,
        unpacked, None where an object was gone or could not answer."""
        answers = [None] * len(questions)
        pending = [len(questions)]
        if not questions:
            return answers

        def answered(connection, result, index):
            try:
                answers[index] = connection.call_finish(result).unpack()
            except GLib.Error:
                answers[index] = None
            pending[0] -= 1

        self.context.push_thread_default()
        try:
            for index, ((bus, path), interface, method, arguments) in enumerate(questions):
                self.connection.call(bus, path, interface, method, arguments, None, Gio.DBusCallFlags.NONE,
                                     CALL_TIMEOUT_MS, None, answered, index)
        finally:
            self.context.pop_thread_default()
        while pending[0] > 0:
            self.context.iteration(True)
        return answers

    def programs(self):
        """(bus name, object path) of every program on the bus, with its process id."""
        answer = self.call(REGISTRY_ROOT, ACCESSIBLE, "GetChildren")
        if not answer:
            return []
        programs = []
        for bus, path in answer[0]:
            pid = self.call(("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus",
                            "GetConnectionUnixProcessID", GLib.Variant("(s)", (bus,)))
            programs.append(((bus, path), pid[0] if pid else None))
        return programs


class Node:
    """One object of the accessibility tree as it was when the tree was read. Its box, its
    description and its text are asked for when first wanted."""

    def __init__(self, bus, target, role, name, states, depth, parent):
        self.bus = bus
        self.target = target
        self.role = role
        self.name = name
        self.states = states
        self.depth = depth
        self.parent = parent
        self._extents = None
        self._description = None

    def _ask(self, interface, method, arguments=None):
        answer = self.bus.call(self.target, interface, method, arguments)
        if answer is None:
            raise GLib.Error(f"{self} is gone")
        return answer

    def _property(self, interface, name):
        return self._ask(PROPERTIES, "Get", GLib.Variant("(ss)", (interface, name)))[0]

    def _box(self):
        if self._extents is None:
            # In screen coordinates (0).
            self._extents = tuple(self._ask("org.a11y.atspi.Component", "GetExtents",
                                            GLib.Variant("(u)", (0,)))[0])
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
    def center(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    @property
    def description(self):
        if self._description is None:
            self._description = shown_text(self._property(ACCESSIBLE, "Description"))
        return self._description

    def has(self, state):
        return state in self.states

    @property
    def text(self):
        """The text of an editable field (what it holds, not its name); "" for other objects."""
        answer = self.bus.call(self.target, "org.a11y.atspi.Text", "GetText", GLib.Variant("(ii)", (0, -1)))
        return shown_text(answer[0]) if answer else ""

    @property
    def value(self):
        """The current value of a slider; None for other objects."""
        answer = self.bus.call(self.target, PROPERTIES, "Get",
                               GLib.Variant("(ss)", ("org.a11y.atspi.Value", "CurrentValue")))
        return answer[0] if answer else None

    def ancestors(self):
        node = self.parent
        while node is not None:
            yield node
            node = node.parent

    def inside(self, other):
        """Whether the node lies inside `other`, which may come from an earlier reading of the
        tree (an object keeps its address while it lives)."""
        return any(a.target == other.target for a in self.ancestors())

    def __str__(self):
        states = ",".join(sorted(s for s in self.states if s in ("focused", "checked", "selected", "enabled")))
        try:
            box = f"@{self.x},{self.y} {self.width}x{self.height}"
        except GLib.Error:
            box = "(gone)"
        return f"[{self.role}] {self.name!r} ({states}) {box}"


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

    def dump(self):
        return "\n".join("  " * n.depth + str(n) for n in self.nodes)


def read_tree(bus, root):
    """Reads the program's tree a level at a time, every object of a level at once. Objects that
    are not visible, and what they hold, are left out: a person cannot see them, and Qt keeps the
    items of hidden parts of a screen in the tree."""
    nodes = []
    level = [(root, None)]
    depth = 0
    while level:
        questions = []
        for target, _ in level:
            questions += [(target, ACCESSIBLE, "GetRole", None),
                          (target, ACCESSIBLE, "GetState", None),
                          (target, PROPERTIES, "Get", GLib.Variant("(ss)", (ACCESSIBLE, "Name"))),
                          (target, ACCESSIBLE, "GetChildren", None)]
        answers = bus.calls(questions)
        next_level = []
        for index, (target, parent) in enumerate(level):
            role, states, name, children = answers[4 * index: 4 * index + 4]
            # An object that went while it was read (a dialog closing) is simply not there.
            if role is None or states is None or name is None or children is None:
                continue
            states = _state_names(states[0])
            if parent is not None and "visible" not in states:
                continue
            node = Node(bus, target, Atspi.role_get_name(Atspi.Role(role[0])), shown_text(name[0]), states, depth,
                        parent)
            nodes.append(node)
            next_level += [((child_bus, child_path), node) for child_bus, child_path in children[0]]
        level = next_level
        depth += 1
    # In reading order: each object before what it holds, siblings in their order.
    order = {}
    for node in nodes:
        order.setdefault(node.parent, []).append(node)
    ordered = []

    def visit(node):
        ordered.append(node)
        for child in order.get(node, []):
            visit(child)

    for top in order.get(None, []):
        visit(top)
    return Tree(ordered)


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

    def raw_request(self, method, path, body, content_type, token=None):
        """A request with a body of its own kind (a multipart upload); returns (status, bytes)."""
        headers = {"Content-Type": content_type}
        if token:
            headers["Authorization"] = "Bearer " + token
        request = urllib.request.Request(self.root_url + path, data=body, method=method, headers=headers)
        try:
            with urllib.request.urlopen(request, context=self.context, timeout=60) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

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
        # A home with a Documents folder, as a clerk's has: the program's file dialogs open there.
        self.documents = os.path.join(self.home, "Documents")
        for folder in (self.home, self.documents, self.work_dir, os.path.join(self.root, "runtime")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.program_log = os.path.join(self.root, "program.log")
        self.display = Display.name
        self.server = StandIn(self.root)
        self.process = None
        self.bus = None
        self.last_error = None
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
        self.bus = AccessibilityBus()
        self.bus.programs()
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
        for target, program_pid in self.bus.programs():
            if program_pid == pid:
                answer = self.bus.call(target, PROPERTIES, "Get", GLib.Variant("(ss)", (ACCESSIBLE, "ChildCount")))
                if answer and answer[0] > 0:
                    return target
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
        """What a window manager does for a new window of the program whose title begins with
        `title` (a dialog of the platform, which has a window of its own): once it is shown, it
        gets the keyboard, unless it has it already."""
        def window():
            result = self.xdotool("search", "--onlyvisible", "--pid", self.program_pid() or 0, "--name",
                                  "^" + re.escape(title))
            ids = result.stdout.split()
            return int(ids[-1]) if ids else None
        window_id = self.wait_until(window, f"the window {title!r}")
        focused = self.xdotool("getwindowfocus").stdout.strip()
        if focused != str(window_id):
            self.focus_window(window_id)
        return window_id

    def alive(self):
        if self.process is None or self.process.poll() is not None:
            return False
        if CONFIG["use_gdb"] and _CRASH_LINE.search(self._log_text()):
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
        match = _CRASH_LINE.search(log)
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
            # A test that failed may have left a dialog open, which keeps the window from closing.
            if self.process is not None and self.alive() and self.window_id and not self._test_failed():
                send_window_close(self.display, self.window_id)
                end = deadline(60)
                while time.monotonic() < end and self.process.poll() is None:
                    time.sleep(0.05)
                if self.process.poll() is None:
                    problem = "the program did not end when its window was closed"
                else:
                    log = self._log_text()
                    if CONFIG["use_gdb"]:
                        # gdb says "[Inferior 1 (process N) exited normally]" for status 0.
                        if "exited normally" not in log:
                            problem = ("the program did not end cleanly when its window was closed:\n"
                                       + self.crash_report())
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

    def poll(self, condition, what, timeout=None):
        """Calls condition until it gives something true and returns that, or None once the
        deadline has passed. Fails at once when the program dies meanwhile."""
        end = deadline(timeout)
        self.last_error = None
        while True:
            if self.process is not None:
                self.assert_alive(f"while waiting for {what}")
            try:
                result = condition()
                if result:
                    return result
            except (GLib.Error, OSError) as error:
                self.last_error = error
            if time.monotonic() > end:
                return None
            time.sleep(0.1)

    def wait_until(self, condition, what, timeout=None):
        """Calls condition until it gives something true, and returns that. Fails when the program
        dies meanwhile or the deadline passes."""
        result = self.poll(condition, what, timeout)
        if result:
            return result
        last_error = self.last_error
        self.assert_alive(f"while waiting for {what}")
        detail = ""
        if self.app is not None:
            try:
                detail = "\nThe accessibility tree:\n" + self.tree().dump()
            except GLib.Error:
                pass
        if last_error:
            detail += f"\nLast error: {last_error}"
        focus = self.xdotool("getwindowfocus", "getwindowname")
        detail += f"\nThe keyboard is with the window {focus.stdout.strip() or focus.stderr.strip()!r}"
        self._keep_logs()
        self.test.fail(f"timed out waiting for {what}{detail}")

    def tree(self):
        return read_tree(self.bus, self.app)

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
        def seen():
            counts = self.server.requests_seen()
            return counts if counts.get(key, 0) >= count else None
        return self.wait_until(seen, f"{count} x {key} at the server stand-in", timeout)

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

    def screenshot(self, step, keep=True):
        """What the display shows now, kept as test-artifacts/e2e/<test>/<nn>-<step>.png (or, for
        a look the test only measures, in the test's own folder)."""
        if keep:
            self.shot_count += 1
            path = os.path.join(self.artifacts, f"{self.shot_count:02d}-{step}.png")
        else:
            path = os.path.join(self.root, f"{step}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], capture_output=True,
                       timeout=120)
        return path

    def _measure(self, node, screenshot, operations):
        path = screenshot or self.screenshot("measured", keep=False)
        crop = f"{max(1, node.width)}x{max(1, node.height)}+{node.x}+{node.y}"
        result = subprocess.run(["convert", path, "-crop", crop, "+repage", *operations], capture_output=True,
                                text=True, timeout=120)
        if result.returncode != 0:
            self.test.fail(f"could not measure the pixels of {node}: {result.stderr}")
        return result.stdout

    def mean_colour(self, node, screenshot=None):
        """The mean colour (r, g, b in 0..255) the display shows inside the node's box."""
        out = self._measure(node, screenshot, ["-resize", "1x1!", "-depth", "8", "txt:-"])
        match = re.search(r"\((\d+),(\d+),(\d+)", out)
        if not match:
            self.test.fail(f"could not read the colours of {node}: {out}")
        return tuple(int(v) for v in match.groups())

    def dark_share(self, node, screenshot=None):
        """The share of the node's box that is drawn dark (text, bars, a photo's shadows)."""
        out = self._measure(node, screenshot, ["-colorspace", "Gray", "-threshold", "35%", "-format",
                                               "%[fx:1-mean]", "info:"])
        return float(out.strip() or 0)

    def wait_for_card_preview(self):
        """Until the print preview shows the card: its title, and the page drawn (its text and bars
        dark on the white card), not the busy ring or an empty pane."""
        self.wait_for(role="label", name="معاينة الكرت", what="the print preview's title")
        self.wait_until(lambda: (lambda image: image is not None and self.dark_share(image) > 0.01)(
            self.tree().find(role="image", name="معاينة الكرت")), "the card drawn in the preview")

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
        return [n for n in tree.find_all(role="list item", within=results) if n.parent is results]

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

    def pick_file(self, path, title):
        """In the file dialog drawn inside the program's window: the file, from the folder the
        dialog shows, clicked, then "افتح"."""
        dialog = self.wait_for(role="dialog", name=title, what=f"the file dialog {title!r}")
        name = os.path.basename(path)

        def entry():
            label = self.tree().find(role="label", name=name, within=dialog)
            if label is None:
                return None
            return label.parent if label.parent is not None and label.parent.role == "list item" else label
        self.click(self.wait_until(entry, f"{name} listed in the file dialog"))
        self.click(self.wait_for(role="push button", name="افتح", within=dialog))
        self.wait_gone(role="dialog", name=title)

    def _platform_dialog(self, title):
        """Qt's own file dialog, a window of its own: once it has the keyboard."""
        self.focus_window_named(title)
        return self.wait_for(role="dialog", name=title, what=f"the file dialog {title!r}")

    def _dialog_closed(self, title):
        self.wait_gone(role="dialog", name=title)
        self.refocus_main_window()

    def save_file(self, file_name, title):
        """In Qt's own save dialog: the file name typed into its field, in the folder the dialog
        shows, and Enter. Returns the whole path. (A bare name, as a person types it: a typed path
        that exists pops up the field's completions, which keep the pointer after the dialog has
        gone, so that the next click only closes them.)"""
        dialog = self._platform_dialog(title)
        folder = self.wait_for(role="combo box", within=dialog, what="the folder the dialog shows").name
        field = self.wait_for(role="text", name="اسم الملفّ:", within=dialog, what="the file name field")
        # It has the keyboard when the dialog opens; where it has not, a person clicks into it.
        if not self.poll(lambda: self.tree().find(role="text", name="اسم الملفّ:", state="focused", within=dialog),
                         "the keyboard in the file name field", timeout=10):
            self.click(field)
            self.wait_for(role="text", name="اسم الملفّ:", state="focused", within=dialog,
                          what="the file name field, with the keyboard in it")
        self.key("ctrl+a")
        self.type(file_name)
        self.wait_until(lambda: self.tree().find(role="text", name="اسم الملفّ:", within=dialog).text == file_name,
                        f"{file_name} typed")
        self.key("Return")
        self._dialog_closed(title)
        return os.path.join(folder, file_name)

    def open_file(self, file_name, title):
        """In Qt's own open dialog: the file clicked in the folder the dialog shows, then
        "افتح"."""
        dialog = self._platform_dialog(title)
        self.click(self.wait_for(role="table cell", name=file_name, within=dialog,
                                 what=f"{file_name} listed in the file dialog"))
        self.click(self.wait_for(role="push button", name="افتح", state="enabled", within=dialog,
                                 what="the open button, once a file is chosen"))
        self._dialog_closed(title)

    def print_with_dialog(self, printer, title):
        """In Qt's print dialog: the printer chosen in its list, then "اطبع"."""
        dialog = self._platform_dialog(title)
        chooser = self.wait_for(role="combo box", within=dialog, what="the printer list")
        if chooser.name != printer:
            # The list opens on a click; the printer is chosen by its name.
            self.click(chooser)
            self.click(self.wait_for(name=printer, role=("list item", "menu item"), what=f"the printer {printer}"))
            self.wait_until(lambda: self.tree().find(role="combo box", within=dialog).name == printer,
                            f"{printer} chosen")
        self.click(self.wait_for(role="push button", name="اطبع", within=dialog))
        self._dialog_closed(title)

    def refocus_main_window(self):
        """What a window manager does when a dialog window of the program has closed: the
        program's window has the keyboard again."""
        if self.xdotool("getwindowfocus").stdout.strip() != str(self.window_id):
            self.focus_window(self.window_id)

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


# The card's page, 8.585 x 5.398 cm, in PDF points.
CARD_WIDTH_PT = 8.585 * 72 / 2.54
CARD_HEIGHT_PT = 5.398 * 72 / 2.54


class CardPdf:
    """What a person holding a PDF of cards finds in it: pdfinfo's text, each page's size and media
    box in points, and what a barcode scanner (zbarimg) reads on each page drawn at `dpi`. The
    pictures go in `work_dir`, named after `stem`."""

    def __init__(self, path, work_dir, stem, dpi=600):
        info = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "9999", path], capture_output=True, text=True)
        self.returncode = info.returncode
        self.info = info.stdout + info.stderr
        self.sizes = [(float(w), float(h))
                      for w, h in re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts", info.stdout)]
        self.media_boxes = [(float(x1) - float(x0), float(y1) - float(y0)) for x0, y0, x1, y1 in re.findall(
            r"Page\s+\d+ MediaBox:\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)", info.stdout)]
        self.barcodes = []
        if info.returncode != 0:
            return
        prefix = os.path.join(work_dir, stem)
        subprocess.run(["pdftoppm", "-r", str(dpi), "-png", path, prefix], check=True)
        pages = sorted(f for f in os.listdir(work_dir) if f.startswith(stem + "-") and f.endswith(".png"))
        for page in pages:
            scanned = subprocess.run(["zbarimg", "-q", os.path.join(work_dir, page)], capture_output=True, text=True)
            self.barcodes.append(scanned.stdout.strip())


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
