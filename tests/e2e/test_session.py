"""Logging in by keyboard alone, logging out, and what the program says without a display."""

import os
import subprocess
import unittest

import app_session
from app_session import AppSession, CONFIG


class SessionRoads(unittest.TestCase):

    def test_login_by_keyboard_alone(self):
        app = AppSession(self, "login-by-keyboard").start()

        # The login screen as a screen reader meets it: both fields named by their labels, every
        # page named.
        user = app.wait_for(role="text", name="اسم المستخدم", state="focused",
                            what="the user name field, with the keyboard in it")
        tree = app.tree()
        self.assertIsNotNone(tree.find(role="password text"), tree.dump())
        # Checked on the way; the road goes on when they fail.
        with self.subTest("the password field is named by its label"):
            self.assertEqual(tree.find(role="password text").name, "كلمة المرور")
        with self.subTest("every page of the login screen is named"):
            self.assertEqual([], [str(n) for n in tree.find_all(role="page tab") if not n.name])
        app.screenshot("login-screen")

        # A wrong password first: the message under the button, the fields keep their text.
        app.type("admin")
        app.key("Tab")
        app.wait_for(role="password text", state="focused", what="the password field, with the keyboard in it")
        app.type("wrong-password")
        app.key("Return")
        app.wait_for(name="اسم المستخدم أو كلمة المرور غير صحيحة", what="the wrong-credentials message")
        self.assertEqual(app.tree().find(role="text", name="اسم المستخدم").text, "admin")
        app.screenshot("wrong-password")

        # Back to the password field, replace it, Enter.
        self.assertTrue(app.tree().find(role="password text").has("focused"))
        app.key("ctrl+a")
        app.type("admin123")
        app.key("Return")
        search = app.wait_for(role="text", name="بحث...", what="the home screen's search field")
        app.wait_for(name="اختر عضواً لعرض التفاصيل")
        tree = app.tree()
        self.assertIsNotNone(tree.find(name="admin", role="label"), "the admin's name on the rail")
        self.assertIsNone(tree.find(role="password text"), "the login screen is gone")
        with self.subTest("every page of the home screen is named"):
            self.assertEqual([], [str(n) for n in tree.find_all(role="page tab") if not n.name])
        self.assertTrue(app.wait_for_focus("the keyboard in the search field", lambda n: n.name == search.name))
        self.assertEqual(app.server.requests_seen().get("POST /api/v1/admin/auth/login"), 2)
        self.assertEqual(app.stored_login().count("access_token"), 1, "the access token in the keyring")
        app.screenshot("home")
        app.assert_alive("after logging in")

    def test_logout(self):
        app = AppSession(self, "logout").start()
        app.login("printer", "printer123")
        app.open_member("Daniel", "Daniel Weber")
        self.assertIn("access_token", app.stored_login())
        app.screenshot("member-open")

        app.click(app.wait_for(role="push button", name="تسجيل الخروج"))
        user = app.wait_for(role="text", name="اسم المستخدم", what="the login screen")
        app.screenshot("logged-out")
        tree = app.tree()
        self.assertEqual(user.text, "", "the user name field starts empty")
        self.assertEqual(tree.find(role="password text").text, "", "the password field starts empty")
        self.assertIsNone(tree.find(role="text", name="بحث..."), "the home screen is gone")
        self.assertEqual(app.stored_login(), [], "the tokens left the keyring")

        # The next login starts with an empty home screen.
        app.login("admin", "admin123")
        app.wait_for(name="لا توجد نتائج")
        app.wait_for(name="اختر عضواً لعرض التفاصيل")
        self.assertEqual(app.tree().find(role="text", name="بحث...").text, "")
        app.assert_alive("after logging out and in again")


class NoDisplay(unittest.TestCase):
    """--version and --help answer on a terminal with no window system at all."""

    def run_program(self, *arguments):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        return subprocess.run([CONFIG["program"], *arguments], env=env, capture_output=True, text=True, timeout=120)

    def test_version_and_help(self):
        for argument, expected in (("--version", r"^tesseladmin \d+\.\d+\.\d+"), ("--help", r"--api-base-url")):
            with self.subTest(argument):
                result = self.run_program(argument)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, expected)
                self.assertNotIn("could not connect to display", result.stderr)


if __name__ == "__main__":
    app_session.main()
