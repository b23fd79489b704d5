"""The print preview: opened from a card, its options switched, and the card saved as a PDF that
is exactly the card and whose barcode scans."""

import os
import re
import subprocess
import unittest

import app_session
from app_session import AppSession

POINTS_PER_CM = 72 / 2.54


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
        app.wait_for(role="label", name="معاينة الكرت", what="the preview's title")
        save = app.wait_for(role="push button", name="حفظ PDF", state="enabled", what="the preview ready to save")
        tree = app.tree()
        self.assertIsNotNone(tree.find(name="5200112233"), "the card's number in the details box")
        self.assertIsNotNone(tree.find(role="image", name="معاينة الكرت"), "the card itself")
        app.screenshot("preview")

        # The language: "عربي" gives the membership number in Arabic, "EN" back in Latin letters.
        def membership_number():
            node = app.tree().find(name_prefix="رقم العضوية: ")
            return node.name[len("رقم العضوية: "):] if node else None

        english = app.wait_until(membership_number, "the membership number")
        self.assertRegex(english, r"[A-Za-z]")
        app.click(app.wait_for(role="radio button", name="لغة الكرت: العربية"))
        arabic = app.wait_until(lambda: membership_number() != english and membership_number(),
                                "the membership number in Arabic")
        self.assertRegex(arabic, r"[\u0600-\u06FF]")
        self.assertTrue(app.tree().find(role="radio button", name="لغة الكرت: العربية").has("checked"))
        app.screenshot("arabic")
        app.click(app.tree().find(role="radio button", name="لغة الكرت: الإنجليزية"))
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
        save = app.wait_for(role="push button", name="حفظ PDF", state="enabled")
        app.screenshot("options")

        # Save it where the admin says.
        target = os.path.join(app.home, "saved", "daniel-card.pdf")
        os.makedirs(os.path.dirname(target))
        app.click(save)
        app.save_file(target, title="حفظ PDF")
        app.wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the saved PDF")
        app.screenshot("saved")
        app.assert_alive("after saving the PDF")

        # The page is the card: 8.585 x 5.398 cm.
        info = subprocess.run(["pdfinfo", "-box", target], capture_output=True, text=True)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertRegex(info.stdout, r"Pages:\s+1\n")
        media = re.search(r"MediaBox:\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)", info.stdout)
        self.assertIsNotNone(media, info.stdout)
        x0, y0, x1, y1 = map(float, media.groups())
        self.assertAlmostEqual(x1 - x0, 8.585 * POINTS_PER_CM, delta=0.05, msg=info.stdout)
        self.assertAlmostEqual(y1 - y0, 5.398 * POINTS_PER_CM, delta=0.05, msg=info.stdout)

        # Its barcode scans as the card's number; the name is his first name alone.
        png = os.path.join(app.root, "saved-card")
        subprocess.run(["pdftoppm", "-r", "600", "-png", "-singlefile", target, png], check=True)
        scanned = subprocess.run(["zbarimg", "-q", png + ".png"], capture_output=True, text=True)
        self.assertEqual(scanned.stdout.strip(), "CODE-128:5200112233", scanned.stderr)
        text = subprocess.run(["pdftotext", target, "-"], capture_output=True, text=True).stdout
        self.assertIn("Daniel", text)
        self.assertNotIn("Weber", text)
        self.assertIn(english.split()[0] if english.split() else english, text)


if __name__ == "__main__":
    app_session.main()
