"""The print preview: opened from a card, its options switched, and the card saved as a PDF that
is exactly the card and whose barcode scans."""

import os
import subprocess
import unittest

import app_session
from app_session import AppSession



class PreviewRoad(unittest.TestCase):

    def test_preview_options_and_save_pdf(self):
        app = AppSession(self, "preview-save-pdf").start()
        app.login("admin", "admin123")
        app.open_member("Weber", "Daniel Weber")
        card = app.wait_until(lambda: next((n for n in app.tree().find_all(role="list item")
                                            if n.name.startswith("5200****33")), None), "his card 5200****33")
        printing = next(n for n in app.tree().find_all(role="push button", name="طباعة هذا الكرت")
                        if card.y <= n.center[1] <= card.y + card.height)
        app.click(printing)

        # The preview page, once the photo and the first page are there.
        app.wait_for_card_preview()
        tree = app.tree()
        self.assertIsNotNone(tree.find(role="label", name_prefix="5200"), "the card's number in the details box")
        self.assertIsNotNone(tree.find(role="image", name="معاينة الكرت"), "the card itself")
        app.screenshot("preview")

        # The language: "عربي" gives the membership number in Arabic, "EN" back in Latin letters.
        def membership_number():
            node = app.tree().find(name_prefix="رقم العضوية: ")
            return node.name[len("رقم العضوية: "):] if node else None

        english = app.wait_until(membership_number, "the membership number")
        with self.subTest("a screen reader hears which language is chosen"):
            self.assertTrue(app.tree().find(name="لغة الكرت: الإنجليزية").has("checked"))
            self.assertFalse(app.tree().find(name="لغة الكرت: العربية").has("checked"))
        self.assertRegex(english, r"[A-Za-z]")
        app.click(app.wait_for(name="لغة الكرت: العربية"))
        arabic = app.wait_until(lambda: membership_number() != english and membership_number(),
                                "the membership number in Arabic")
        self.assertRegex(arabic, r"[\u0600-\u06FF]")
        with self.subTest("a screen reader hears which language is chosen, after a change"):
            self.assertTrue(app.tree().find(name="لغة الكرت: العربية").has("checked"))
            self.assertFalse(app.tree().find(name="لغة الكرت: الإنجليزية").has("checked"))
        app.screenshot("arabic")
        app.click(app.tree().find(name="لغة الكرت: الإنجليزية"))
        app.wait_until(lambda: membership_number() == english, "the membership number in English again")

        # Leave out his second name; show the barcode.
        weber = app.wait_for(role="check box", name="Weber")
        if weber.has("checked"):
            app.click(weber)
            app.wait_until(lambda: not app.tree().find(role="check box", name="Weber").has("checked"),
                           "Weber left out")
        barcode = app.wait_for(role="check box", name="إظهار الباركود")
        if not barcode.has("checked"):
            app.click(barcode)
            app.wait_until(lambda: app.tree().find(role="check box", name="إظهار الباركود").has("checked"),
                           "the barcode switched on")
        app.wait_for_card_preview()
        save = app.wait_for(role="push button", name="حفظ PDF")
        app.screenshot("options")

        # Save it under the name the admin types.
        app.click(save)
        target = app.save_file("daniel-card.pdf", title="حفظ PDF")
        app.wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the saved PDF")
        app.screenshot("saved")
        app.assert_alive("after saving the PDF")

        # The page is the card: 8.585 x 5.398 cm. Its barcode scans as the card's number; the name
        # is his first name alone.
        card = app_session.CardPdf(target, app.root, "saved-card")
        self.assertEqual(card.returncode, 0, card.info)
        self.assertRegex(card.info, r"Pages:\s+1\n")
        self.assertEqual(len(card.media_boxes), 1, card.info)
        self.assertAlmostEqual(card.media_boxes[0][0], app_session.CARD_WIDTH_PT, delta=0.05, msg=card.info)
        self.assertAlmostEqual(card.media_boxes[0][1], app_session.CARD_HEIGHT_PT, delta=0.05, msg=card.info)
        self.assertEqual(card.barcodes, ["CODE-128:5200112233"])
        text = subprocess.run(["pdftotext", target, "-"], capture_output=True, text=True).stdout
        self.assertIn("Daniel", text)
        self.assertNotIn("Weber", text)
        self.assertIn(english.split()[0] if english.split() else english, text)


if __name__ == "__main__":
    app_session.main()
