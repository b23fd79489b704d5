"""The program's resident memory at each step of a clerk's first minute: the login screen, logged
in (the home screen), a search with its results, and a member opened with his cards. Drives the
installed program as the end-to-end tests do (tests/e2e/app_session.py, with the accessibility
bridge on, which costs a few MiB of its own), reads VmRSS from /proc once each screen is shown,
and prints one line per step; asserts nothing. Run by hand from a build without the sanitizers,
after `cmake --install BUILD --prefix PREFIX`:

  dbus-run-session -- bash scripts/with-keyring.sh env TESSEL_E2E_GDB=0 \\
      /usr/bin/python3 bench/rss_steps.py --program PREFIX/bin/tesseladmin \\
      --devserver BUILD/devserver/tesseladmin-devserver
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import app_session  # noqa: E402
from app_session import AppSession  # noqa: E402


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:")) / 1024


class ResidentMemory(unittest.TestCase):

    def test_steps(self):
        app = AppSession(self, "rss-steps").start()
        app.wait_for(role="push button", name="تسجيل الدخول", what="the login screen")
        steps = [("login screen", resident_mib(app.program_pid()))]
        app.login("clerk", "clerk123")
        steps.append(("logged in", resident_mib(app.program_pid())))
        app.search("a")
        first = app.wait_until(lambda: app.result_rows()[:1], "the first result")[0]
        steps.append(("search results", resident_mib(app.program_pid())))
        app.click(first)
        app.wait_for_member(first.name.split("، ")[0])
        app.wait_for(role="list", name="الكروت", what="the member's cards")
        steps.append(("member opened", resident_mib(app.program_pid())))
        for name, mib in steps:
            print(f"{name:<16} {mib:7.1f} MiB", file=sys.stderr)


if __name__ == "__main__":
    app_session.main()
