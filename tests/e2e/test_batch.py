"""A season's cards in one job: members put into the print list from two searches, the batch page
prepares them, saves them as one PDF and prints them as one job on a queue of a private print
spooler (scripts/with-cups.sh names the queue and the folder where it leaves each job as a PDF).
A clerk, who may not print, sees none of it."""

import os
import subprocess
import urllib.parse
import unittest
import uuid

import app_session
from app_session import AppSession

LISTED = 60
SKIPPED = 3


def multipart_photo(path):
    boundary = uuid.uuid4().hex
    with open(path, "rb") as photo:
        content = photo.read()
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\n"
            f"Content-Type: image/jpeg\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
    return body, f"multipart/form-data; boundary={boundary}"


class BatchRoad(unittest.TestCase):

    def setUp(self):
        self.queue = os.environ.get("TESSEL_CUPS_QUEUE")
        self.spool = os.environ.get("TESSEL_CUPS_PDF_DIR")
        if not self.queue or not self.spool:
            self.fail("run under scripts/with-cups.sh, which provides the print spooler and its queue")

    # -- the club's data, arranged through the stand-in's own API --

    def members_of(self, server, token, query):
        status, answer = server.request("GET", "/api/v1/users?" + urllib.parse.urlencode(
            {"q": query, "page": 1, "size": 50}), token=token)
        self.assertEqual(status, 200, answer)
        return [(m["id"], m["f_name"]) for m in answer["items"]]

    def printable_card(self, server, token, member_id):
        """The number the batch prints for the member (his newest active, not frozen card), or
        None."""
        status, data = server.request("GET", f"/api/v1/cards/print/{member_id}", token=token)
        self.assertEqual(status, 200, data)
        active = [c for c in data["cards"] if c["status"] == "active" and not c["frozen"]]
        active.sort(key=lambda c: c.get("create_date") or "", reverse=True)
        return active[0]["card_number"] if active else None

    def has_photo(self, server, token, member_id):
        status, _ = server.request("GET", f"/api/v1/users/{member_id}/photo", token=token)
        return status == 200

    def arrange(self, server, listed):
        """Every listed member printable but the first SKIPPED that are not (a card added, a photo
        uploaded); gives {member id: card number} of the printable ones and the ids left out."""
        token = server.token("admin", "admin123")
        photo = os.path.join(os.environ["TESSEL_FIXTURES_DIR"], "photos", "green-portrait.jpg")
        left_out = []
        numbers = {}
        for index, member_id in enumerate(listed):
            number = self.printable_card(server, token, member_id)
            photographed = self.has_photo(server, token, member_id)
            if (number is None or not photographed) and len(left_out) < SKIPPED:
                left_out.append(member_id)
                continue
            if number is None:
                number = f"7700{member_id:06d}{index:02d}"
                status, answer = server.request("POST", "/api/v1/cards", body={"card_number": number,
                                                                              "user_id": member_id}, token=token)
                self.assertIn(status, (200, 201), answer)
            if not photographed:
                body, kind = multipart_photo(photo)
                status, answer = server.raw_request("POST", f"/api/v1/users/{member_id}/photo", body, kind, token)
                self.assertIn(status, (200, 201), answer)
            numbers[member_id] = number
        self.assertEqual(len(left_out), SKIPPED, "the demo club has members without a card or a photo")
        return numbers, left_out

    # -- the road --

    def add_all_shown(self, app):
        self.click_enabled(app, role="push button", name="إضافة الكل إلى قائمة الطباعة")

    def click_enabled(self, app, **criteria):
        app.click(app.wait_for(state="enabled", **criteria))

    def print_list_entry(self, app, count):
        return app.wait_for(role="list item", name=f"قائمة الطباعة ({count})",
                            what=f"the rail's print list entry with {count} members")

    def test_a_season_of_cards(self):
        app = AppSession(self, "batch").start()
        app.login("printer", "printer123")
        token = app.server.token("printer", "printer123")
        first = [m for m, _ in self.members_of(app.server, token, "Mohamed")]
        second = [m for m, _ in self.members_of(app.server, token, "Ahmed") if m not in first]
        listed = first + second[:LISTED - len(first)]
        self.assertEqual(len(listed), LISTED)
        numbers, left_out = self.arrange(app.server, listed)

        # Latin names: xdotool types Arabic through a borrowed key, which a busy machine can lose.
        # The first search: every shown member at once.
        app.search("Mohamed")
        app.wait_until(lambda: app.result_rows(), "the first search's results")
        self.add_all_shown(app)
        self.print_list_entry(app, len(first))
        # The second: by the keyboard, row after row, Insert on each member not yet in the list.
        app.search("Ahmed")
        app.wait_until(lambda: app.result_rows(), "the second search's results")
        app.key("Down")
        added = 0
        while added < LISTED - len(first):
            row = app.wait_for_focus("a result row with the keyboard", lambda n: n.role == "list item")
            control = app.wait_for(role="push button", name_contains="قائمة الطباعة", within=row)
            if control.name == "إضافة إلى قائمة الطباعة":
                app.key("Insert")
                added += 1
                self.print_list_entry(app, len(first) + added)
            app.key("Down")
        app.screenshot("print-list-in-the-rail")

        # A slow server, so that the page is seen preparing.
        app.server.request("POST", "/__control/latency", body={"ms": 400})
        app.click(self.print_list_entry(app, LISTED))
        app.wait_for(role="label", name_prefix="تجهيز الكروت: ", what="the progress line")
        app.screenshot("batch-preparing")
        app.server.request("POST", "/__control/reset")
        summary = f"جاهز: {LISTED - SKIPPED}    تم تخطيه: {SKIPPED}"
        app.wait_for(role="label", name=summary, what="every member prepared", timeout=300)

        # The barcode on: every card is drawn and read back again.
        barcode = app.wait_for(role="check box", name="إظهار الباركود")
        if not barcode.has("checked"):
            app.click(barcode)
        app.wait_until(lambda: app.tree().find(role="check box", name="إظهار الباركود").has("checked"), "the barcode on")
        app.wait_for(role="label", name=summary, what="every card drawn again with its barcode", timeout=300)
        # Every row in turn by the keyboard (the list shows only some at a time).
        app.click(app.tree().find(role="list item", within=app.tree().find(role="list", name="كروت الدفعة")))
        rows = []
        while len(rows) < LISTED:
            row = app.wait_for_focus("the next batch row", lambda n: n.role == "list item" and n.name not in rows)
            rows.append(row.name)
            app.key("Down")
        skipped = [name for name in rows if not name.endswith("جاهز")]
        self.assertEqual(len(skipped), SKIPPED, skipped)
        for name in skipped:
            self.assertRegex(name, "لا يوجد كرت فعّال للعضو|لا توجد صورة للعضو")
        shot = app.screenshot("batch-prepared")
        # Each ready row in view shows its card: dark text and bars on white (a small share of the
        # box at this size), not an empty box. The list keeps a few rows made beyond its edges,
        # which the tree lists with their boxes out of the list's, under the title bar or below
        # the window: only the rows wholly inside the list are on the screen.
        tree = app.tree()
        rows_list = tree.find(role="list", name="كروت الدفعة")
        pictures = [p for p in tree.find_all(role="image", name_prefix="كرت ")
                    if rows_list.y <= p.y and p.y + p.height <= rows_list.y + rows_list.height]
        self.assertGreaterEqual(len(pictures), 3, f"rows in view in {rows_list}")
        for picture in pictures:
            self.assertGreater(app.dark_share(picture, shot), 0.005, f"{picture} in {rows_list}")

        # Saved: one page per ready member, each exactly the card, each barcode his card's number.
        self.click_enabled(app, role="push button", name="حفظ PDF")
        saved = app.save_file("season.pdf", title="حفظ PDF")
        app.toast("تم الحفظ")
        self.check_document(app, saved, [numbers[m] for m in listed if m not in left_out])

        # Printed: one job of as many pages; then only the skipped members stay.
        before = self.spooled()
        self.click_enabled(app, role="push button", name="طباعة الكل")
        app.print_with_dialog(self.queue, title="طباعة الكروت")
        job = app.wait_until(lambda: [f for f in self.spooled() if f not in before] if self.spooler_idle() else [],
                             "the job's PDF from the queue", timeout=300)
        self.assertEqual(len(job), 1, job)
        info = subprocess.run(["pdfinfo", os.path.join(self.spool, job[0])], capture_output=True, text=True)
        self.assertRegex(info.stdout, rf"Pages:\s+{LISTED - SKIPPED}\n")
        # The spooler's PDF printer garbles an Arabic title; the count survives.
        self.assertRegex(info.stdout, rf"Title:\s+\(?.*\({LISTED - SKIPPED}\)\)?\n")
        app.wait_until(lambda: len(app.tree().find_all(role="list item", within=app.tree().find(
            role="list", name="كروت الدفعة"))) == SKIPPED, "only the skipped members left")
        app.screenshot("batch-after-printing")
        app.click(app.wait_for(role="push button", name="رجوع"))
        self.print_list_entry(app, SKIPPED)
        app.assert_alive("after the batch")

    def check_document(self, app, path, expected_numbers):
        cards = app_session.CardPdf(path, app.root, "page", dpi=300)
        self.assertEqual(cards.returncode, 0, cards.info)
        self.assertRegex(cards.info, rf"Pages:\s+{len(expected_numbers)}\n")
        self.assertEqual(len(cards.sizes), len(expected_numbers))
        for width, height in cards.sizes:
            self.assertAlmostEqual(width, app_session.CARD_WIDTH_PT, delta=0.01)
            self.assertAlmostEqual(height, app_session.CARD_HEIGHT_PT, delta=0.01)
        self.assertEqual(cards.barcodes, ["CODE-128:" + number for number in expected_numbers])

    def spooled(self):
        return sorted(f for f in os.listdir(self.spool) if f.endswith(".pdf"))

    def spooler_idle(self):
        jobs = subprocess.run(["lpstat", "-o", self.queue], capture_output=True, text=True)
        return jobs.returncode == 0 and not jobs.stdout.strip()

    def test_a_clerk_sees_no_print_list(self):
        app = AppSession(self, "batch-clerk").start()
        app.login("clerk", "clerk123")
        app.search("Mohamed")
        app.wait_until(lambda: app.result_rows(), "the results")
        tree = app.tree()
        self.assertIsNone(tree.find(name_prefix="قائمة الطباعة"))
        self.assertIsNone(tree.find(role="push button", name="إضافة الكل إلى قائمة الطباعة"))
        self.assertIsNone(tree.find(role="push button", name="إضافة إلى قائمة الطباعة"))
        app.screenshot("clerk-home")


if __name__ == "__main__":
    app_session.main()
