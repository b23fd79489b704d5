"""Printing a card through the print dialog to a queue of a private print spooler, as printer.
Runs under scripts/with-cups.sh (the test command does that), which names the queue and the
folder where the queue leaves each job as a PDF."""

import os
import subprocess
import unittest

import app_session
from app_session import AppSession


class PrintRoad(unittest.TestCase):

    def setUp(self):
        self.queue = os.environ.get("TESSEL_CUPS_QUEUE")
        self.spool = os.environ.get("TESSEL_CUPS_PDF_DIR")
        if not self.queue or not self.spool:
            self.fail("run under scripts/with-cups.sh, which provides the print spooler and its queue")

    def spooled(self):
        return sorted(f for f in os.listdir(self.spool) if f.endswith(".pdf"))

    def spooler_idle(self):
        jobs = subprocess.run(["lpstat", "-o", self.queue], capture_output=True, text=True)
        return jobs.returncode == 0 and not jobs.stdout.strip()

    def test_print_to_the_queue(self):
        app = AppSession(self, "print").start()
        app.login("printer", "printer123")
        app.open_member("Weber", "Daniel Weber")
        card = app.wait_until(lambda: next((n for n in app.tree().find_all(role="list item")
                                            if n.name.startswith("5200****33")), None), "his card")
        app.click(next(n for n in app.tree().find_all(role="push button", name="طباعة هذا الكرت")
                       if card.y <= n.center[1] <= card.y + card.height))
        app.wait_for_card_preview()
        barcode = app.wait_for(role="check box", name="إظهار الباركود")
        if not barcode.has("checked"):
            app.click(barcode)
            app.wait_until(lambda: app.tree().find(role="check box", name="إظهار الباركود").has("checked"),
                           "the barcode switched on")
        app.wait_for_card_preview()
        app.screenshot("preview")

        before = self.spooled()
        # The title bar's print button (the preview pane's own is "طباعة المعاينة").
        app.click(app.wait_for(role="push button", name="طباعة"))
        app.print_with_dialog(self.queue, title="طباعة البطاقة")

        added = app.wait_until(lambda: [f for f in self.spooled() if f not in before] if self.spooler_idle() else [],
                               "the job's PDF from the queue", timeout=180)
        self.assertEqual(len(added), 1, added)
        app.screenshot("printed")
        app.assert_alive("after printing")
        job = os.path.join(self.spool, added[0])

        card = app_session.CardPdf(job, app.root, "printed")
        self.assertEqual(card.returncode, 0, card.info)
        self.assertRegex(card.info, r"Pages:\s+1\n")
        self.assertRegex(card.info, r"Title:\s+\(?Daniel_card\.pdf\)?\n", "the job is named after the member")
        self.assertEqual(len(card.media_boxes), 1, card.info)
        self.assertAlmostEqual(card.media_boxes[0][0], app_session.CARD_WIDTH_PT, delta=0.5, msg=card.info)
        self.assertAlmostEqual(card.media_boxes[0][1], app_session.CARD_HEIGHT_PT, delta=0.5, msg=card.info)
        self.assertEqual(card.barcodes, ["CODE-128:5200112233"])

if __name__ == "__main__":
    app_session.main()
