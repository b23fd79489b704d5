"""The card layout editor, as admin: a slider step, an exact value, undo, reset, export and
import, each seen in the value box and in the stored layout."""

import json
import os
import re
import unittest

import app_session
from app_session import AppSession

WIDTH_BOX = "إدخال دقيق - العرض"
HEIGHT_BOX = "إدخال دقيق - الارتفاع"


class LayoutEditorRoad(unittest.TestCase):

    def stored(self, app, key):
        """A number of the layout as the program stored it in its settings file."""
        path = os.path.join(app.config_home, "Velmora", "tesseladmin.conf")
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as settings:
            match = re.search(r'\\?"' + key + r'\\?"\s*:\s*(-?[\d.]+)', settings.read())
        return float(match.group(1)) if match else None

    def shown(self, app, box):
        node = app.tree().find(role="push button", name=box)
        return node.description.split()[0] if node and node.description else None

    def wait_shown(self, app, box, text):
        app.wait_until(lambda: self.shown(app, box) == text, f"{box} showing {text}")

    def open_exact_value(self, app, box):
        """Opens the exact-value dialog of a value box and waits until its field has the keyboard:
        the dialog and the field."""
        app.click(app.tree().find(role="push button", name=box))
        dialog = app.wait_for(role="dialog", name=box)
        field = app.wait_for(role="text", name="القيمة (سم)", state="focused", within=dialog)
        return dialog, field

    def test_layout_editor(self):
        app = AppSession(self, "layout-editor").start()
        app.login("admin", "admin123")
        app.click(app.wait_for(name="الإعدادات", role=("push button", "list item", "page tab", "radio button")))
        app.wait_for(name="إعدادات طباعة الكرت", what="the layout editor")
        app.wait_for(role="label", name="أبعاد الكرت")
        self.wait_shown(app, WIDTH_BOX, "8.59")
        self.wait_shown(app, HEIGHT_BOX, "5.40")
        app.screenshot("editor")

        # Exact value: the dialog holds the value as shown; 9 and Enter.
        dialog, field = self.open_exact_value(app, WIDTH_BOX)
        self.assertEqual(field.text, "8.59")
        self.assertIsNotNone(app.tree().find(name="المدى: 5.0 - 15.0", within=dialog))
        app.type("9")
        app.key("Return")
        app.wait_gone(role="dialog", name=WIDTH_BOX)
        self.wait_shown(app, WIDTH_BOX, "9.00")
        app.wait_until(lambda: self.stored(app, "widthCm") == 9.0, "9 cm stored")
        app.screenshot("exact-value")

        # A refused value keeps the dialog open with its message.
        dialog, _ = self.open_exact_value(app, WIDTH_BOX)
        app.type("15.01")
        app.key("Return")
        app.wait_for(name="القيمة خارج المدى المسموح", within=dialog)
        app.screenshot("refused")
        app.key("Escape")
        app.wait_gone(role="dialog", name=WIDTH_BOX)
        self.assertEqual(self.shown(app, WIDTH_BOX), "9.00")

        # A slider step by keyboard: from the value box back to its slider, one step towards the
        # left, which is up in a right-to-left slider.
        app.wait_for_focus("the keyboard on the width's value box", lambda n: n.name == WIDTH_BOX)
        app.key("shift+Tab")
        slider = app.wait_for_focus("the keyboard on the width slider", lambda n: n.role == "slider")
        self.assertEqual(slider.name, "العرض")
        self.assertAlmostEqual(slider.value, 9.0, places=3)
        app.key("Left")
        self.wait_shown(app, WIDTH_BOX, "9.05")
        app.wait_until(lambda: self.stored(app, "widthCm") is not None and
                       abs(self.stored(app, "widthCm") - 9.05) < 1e-9, "9.05 cm stored")
        app.screenshot("slider-step")

        # Undo twice: the step, then the exact value.
        app.click(app.tree().find(role="push button", name="تراجع"))
        self.wait_shown(app, WIDTH_BOX, "9.00")
        app.click(app.tree().find(role="push button", name="تراجع"))
        self.wait_shown(app, WIDTH_BOX, "8.59")
        app.wait_until(lambda: self.stored(app, "widthCm") == 8.585, "8.585 cm stored again")
        app.screenshot("undone")

        # Reset after a change: the defaults and the toast.
        self.open_exact_value(app, HEIGHT_BOX)
        app.type("7")
        app.key("Return")
        # Gone, not only closing: a dialog on its way out still takes the clicks meant for the page.
        app.wait_gone(role="dialog", name=HEIGHT_BOX)
        # And the keyboard back on the page, which the dialog gives back only once its way out
        # is over (a click on the reset button before that was seen lost, under load).
        app.wait_for_focus("the keyboard back on the height's value box", lambda n: n.name == HEIGHT_BOX)
        self.wait_shown(app, HEIGHT_BOX, "7.00")
        app.click(app.tree().find(role="push button", name="إعادة تعيين"))
        app.toast("تم", "تم إعادة الإعدادات الافتراضية")
        self.wait_shown(app, HEIGHT_BOX, "5.40")
        app.wait_until(lambda: self.stored(app, "heightCm") == 5.398, "the default height stored")
        app.screenshot("reset")

        # Export: the layout as a file under the name the admin types.
        app.click(app.tree().find(role="push button", name="تصدير"))
        exported = app.save_file("card-layout.json", title="تصدير إعدادات الطباعة")
        app.wait_until(lambda: os.path.exists(exported) and os.path.getsize(exported) > 0, "the exported layout")
        with open(exported, encoding="utf-8") as layout:
            data = json.load(layout)
        flat = json.dumps(data)
        self.assertIn('"widthCm": 8.585', flat)
        self.assertIn('"heightCm": 5.398', flat)

        # Import a changed copy: the editor and the stored layout follow it.
        changed = os.path.join(os.path.dirname(exported), "wide-card.json")
        with open(changed, "w", encoding="utf-8") as layout:
            json.dump(json.loads(flat.replace('"widthCm": 8.585', '"widthCm": 10.5')), layout)
        app.click(app.tree().find(role="push button", name="استيراد"))
        app.open_file("wide-card.json", title="استيراد إعدادات الطباعة")
        self.wait_shown(app, WIDTH_BOX, "10.50")
        self.wait_shown(app, HEIGHT_BOX, "5.40")
        app.wait_until(lambda: self.stored(app, "widthCm") == 10.5, "the imported width stored")
        app.screenshot("imported")

        # And an import is undone like any change.
        app.click(app.tree().find(role="push button", name="تراجع"))
        self.wait_shown(app, WIDTH_BOX, "8.59")
        app.assert_alive("after the layout editor")


if __name__ == "__main__":
    app_session.main()
