"""Searching and opening a member with the keyboard alone: Down from the search field into the
results, Up and Down between them, Enter opens the member, Escape goes back to the field."""

import unittest

import app_session
from app_session import AppSession


class SearchRoad(unittest.TestCase):

    def test_search_and_open_by_keyboard(self):
        app = AppSession(self, "search-by-keyboard").start()
        app.login("printer", "printer123")

        # The keyboard is in the search field after login.
        field = app.wait_for_focus("the keyboard in the search field", lambda n: n.name == "بحث...")
        app.type("a")
        app.key("Return")
        app.wait_for(role="list", name="نتائج البحث", what="the search results")
        rows = app.wait_until(lambda: len(app.result_rows()) >= 3 and app.result_rows(), "three results or more")
        names = [row.name for row in rows]
        self.assertTrue(all(names), f"every result row is named: {names}")
        app.screenshot("results")

        def focused_row():
            rows = app.result_rows()
            focused = [i for i, row in enumerate(rows) if row.has("focused")]
            return (focused[0], rows[focused[0]]) if focused else None

        # Down: into the results, on the first row.
        app.key("Down")
        index, row = app.wait_until(focused_row, "the keyboard on a result row")
        self.assertEqual(index, 0, "Down from the field lands on the first result")
        # Down, Down, Up: the second row.
        app.key("Down")
        app.wait_until(lambda: (focused_row() or (None,))[0] == 1, "the keyboard on the second row")
        app.key("Down")
        app.wait_until(lambda: (focused_row() or (None,))[0] == 2, "the keyboard on the third row")
        app.key("Up")
        index, row = app.wait_until(lambda: (focused_row() or (None,))[0] == 1 and focused_row(),
                                    "the keyboard back on the second row")
        chosen = row.name
        app.screenshot("second-row")

        # Enter opens him: his name as the detail screen's heading, his row selected.
        app.key("Return")
        heading = app.wait_for_member(chosen.split("، ")[0])
        app.wait_until(lambda: app.result_rows()[1].has("selected"), "the second row selected")
        self.assertFalse(app.result_rows()[0].has("selected"))
        self.assertGreaterEqual(app.server.requests_seen().get("GET /api/v1/cards", 0), 1)
        app.screenshot("member-open")

        # Escape: back to the search field, the member stays open.
        app.key("Escape")
        app.wait_for_focus("the keyboard back in the search field", lambda n: n.name == field.name and
                           n.role == "text")
        self.assertEqual(app.member_heading().name, heading.name, "the member stays open")

        # And a new search from there, by keyboard again.
        app.key("ctrl+a")
        app.type("Weber")
        app.key("Return")
        app.wait_until(lambda: [r.name.split("، ")[0] for r in app.result_rows()] == ["Daniel Weber"],
                       "Daniel Weber as the only result")
        app.key("Down")
        app.wait_until(lambda: (focused_row() or (None,))[0] == 0, "the keyboard on Daniel Weber's row")
        app.key("Return")
        app.wait_for_member("Daniel Weber")
        app.screenshot("second-member")
        app.assert_alive("after the keyboard search")


if __name__ == "__main__":
    app_session.main()
