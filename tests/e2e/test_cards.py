"""A member's cards: adding one by typing its number (as clerk), and disabling, reactivating and
deleting one with their confirmations (as admin, who may delete)."""

import unittest

import app_session
from app_session import AppSession


def card_items(app):
    tree = app.tree()
    cards = tree.find(role="list", name="الكروت")
    if cards is None:
        return []
    return [n for n in tree.find_all(role="list item", within=cards)]


def card_item(app, number):
    return next((item for item in card_items(app) if item.name.split("، ")[0] == number), None)


def button_of(app, item, name):
    """The action button `name` of a card item, as the tree shows it now."""
    fresh = card_item(app, item.name.split("، ")[0])
    if fresh is None:
        return None
    tree = app.tree()
    return next((n for n in tree.find_all(role="push button", name=name)
                 if fresh.y <= n.center[1] <= fresh.y + fresh.height), None)


class CardRoads(unittest.TestCase):

    def test_add_a_typed_card(self):
        app = AppSession(self, "add-card").start()
        app.login("clerk", "clerk123")
        token = app.server.token("admin", "admin123")
        status, found = app.server.request("GET", "/api/v1/users?q=a&page=1&size=50", token=token)
        self.assertEqual(status, 200)
        member = found["items"][0]
        before = app.server.cards_of(member["id"], token)

        # Search "a" and open the first member.
        app.search("a")
        first = app.wait_until(lambda: app.result_rows()[:1], "the first result")[0]
        app.click(first)
        app.wait_for_member(first.name.split("، ")[0])
        app.screenshot("member")

        # "إضافة كرت": the dialog, with the keyboard in the number field.
        add = app.wait_for(role="push button", name="إضافة كرت")
        app.click(add)
        dialog = app.wait_for(role="dialog", name="إضافة كرت جديد")
        field = app.wait_for(role="text", name="رقم الكرت", state="focused", what="the number field, focused")
        self.assertIsNotNone(app.tree().find(role="push button", name="اختيار قارئ الكروت", within=dialog),
                             "the reader's port button")
        # Only digits stay.
        app.type("123abc456789")
        app.wait_until(lambda: app.tree().find(role="text", name="رقم الكرت").text == "123456789",
                       "the field holding 123456789")
        app.screenshot("add-card-dialog")
        dialog = app.tree().find(role="dialog", name="إضافة كرت جديد")
        app.click(app.tree().find(role="push button", name="إضافة", within=dialog))

        # The stand-in gets the card, the list shows it, the dialog goes, the toast says so.
        app.toast("نجاح", "تم إضافة الكرت بنجاح")
        app.wait_gone(role="dialog", name="إضافة كرت جديد")
        app.wait_until(lambda: card_item(app, "1234***89"), "the new card in the list")
        app.screenshot("card-added")
        counts = app.server.requests_seen()
        self.assertEqual(counts.get("POST /api/v1/cards"), 1, counts)
        after = app.server.cards_of(member["id"], token)
        self.assertEqual(len(after), len(before) + 1)
        self.assertIn("1234***89", [card["card_number"] for card in after])
        self.assertIn("نشط", card_item(app, "1234***89").name)

        # The program goes on: the dialog opens again, and Escape and "إلغاء" close it.
        for close in ("Escape", "إلغاء"):
            app.click(app.wait_for(role="push button", name="إضافة كرت"))
            dialog = app.wait_for(role="dialog", name="إضافة كرت جديد")
            app.wait_for(role="text", name="رقم الكرت", state="focused")
            self.assertEqual(app.tree().find(role="text", name="رقم الكرت").text, "", "a new dialog starts empty")
            if close == "Escape":
                app.key("Escape")
            else:
                app.click(app.tree().find(role="push button", name="إلغاء", within=dialog))
            app.wait_gone(role="dialog", name="إضافة كرت جديد")
        self.assertEqual(app.server.requests_seen().get("POST /api/v1/cards"), 1)
        app.screenshot("after-closing")
        app.assert_alive("after adding a card")

    def test_disable_reactivate_and_delete(self):
        app = AppSession(self, "card-actions").start()
        app.login("admin", "admin123")
        token = app.server.token("admin", "admin123")
        ids = {card["card_number"]: card["id"] for card in app.server.cards_of(1, token)}
        active, disabled = "4100****56", "4100****54"
        app.open_member("4100123456", "محمد أحمد")
        app.wait_until(lambda: card_item(app, active) and card_item(app, disabled), "both of his cards")
        self.assertIn("نشط", card_item(app, active).name)
        self.assertIn("معطل", card_item(app, disabled).name)
        app.screenshot("cards")

        def confirm_dialog(title):
            return app.wait_for(role="dialog", name=title, what=f"the dialog {title!r}")

        def request_count(key):
            return app.server.requests_seen().get(key, 0)

        # Disable: Escape first changes nothing; then "تعطيل".
        app.click(button_of(app, card_item(app, active), "تعطيل"))
        dialog = confirm_dialog("تعطيل الكرت")
        self.assertIsNotNone(app.tree().find(name=f"هل أنت متأكد من تعطيل الكرت {active}؟", within=dialog))
        app.screenshot("disable-asked")
        app.key("Escape")
        app.wait_gone(role="dialog", name="تعطيل الكرت")
        app.click(button_of(app, card_item(app, active), "تعطيل"))
        dialog = confirm_dialog("تعطيل الكرت")
        app.click(app.tree().find(role="push button", name="تعطيل", within=dialog))
        app.toast("تم", "تم تعطيل الكرت")
        app.wait_until(lambda: "معطل" in card_item(app, active).name, "the card shown as disabled")
        self.assertEqual(request_count(f"PUT /api/v1/cards/{ids[active]}/disable"), 1)
        self.assertEqual(next(c for c in app.server.cards_of(1, token) if c["id"] == ids[active])["status"],
                         "disabled")
        app.screenshot("disabled")

        # Reactivate: "إلغاء" first changes nothing; then "إعادة تفعيل".
        app.click(app.wait_until(lambda: button_of(app, card_item(app, active), "إعادة تفعيل"),
                                 "its reactivate button"))
        dialog = confirm_dialog("إعادة تفعيل الكرت")
        self.assertIsNotNone(app.tree().find(name=f"هل أنت متأكد من إعادة تفعيل الكرت {active}؟", within=dialog))
        app.click(app.tree().find(role="push button", name="إلغاء", within=dialog))
        app.wait_gone(role="dialog", name="إعادة تفعيل الكرت")
        self.assertEqual(request_count(f"PUT /api/v1/cards/{ids[active]}/reactivate"), 0)
        app.click(button_of(app, card_item(app, active), "إعادة تفعيل"))
        dialog = confirm_dialog("إعادة تفعيل الكرت")
        app.click(app.tree().find(role="push button", name="إعادة تفعيل", within=dialog))
        app.toast("تم", "تم إعادة تفعيل الكرت")
        app.wait_until(lambda: "نشط" in card_item(app, active).name, "the card shown as active again")
        self.assertEqual(request_count(f"PUT /api/v1/cards/{ids[active]}/reactivate"), 1)
        app.screenshot("reactivated")

        # Delete the disabled one: a click outside the dialog first changes nothing; then "حذف".
        app.click(button_of(app, card_item(app, disabled), "حذف"))
        dialog = confirm_dialog("حذف الكرت")
        self.assertIsNotNone(app.tree().find(name=f"هل أنت متأكد من حذف الكرت {disabled} نهائياً؟", within=dialog))
        app.screenshot("delete-asked")
        window = app.tree().find(role="frame")
        app.click((window.x + 40, window.y + window.height // 2))
        app.wait_gone(role="dialog", name="حذف الكرت")
        self.assertEqual(request_count(f"DELETE /api/v1/cards/{ids[disabled]}"), 0)
        self.assertIsNotNone(card_item(app, disabled))
        app.click(button_of(app, card_item(app, disabled), "حذف"))
        dialog = confirm_dialog("حذف الكرت")
        app.click(app.tree().find(role="push button", name="حذف", within=dialog))
        app.toast("تم", "تم حذف الكرت")
        app.wait_until(lambda: card_item(app, disabled) is None, "the deleted card gone from the list")
        self.assertEqual(request_count(f"DELETE /api/v1/cards/{ids[disabled]}"), 1)
        self.assertEqual([c["id"] for c in app.server.cards_of(1, token)], [ids[active]])
        self.assertIsNotNone(card_item(app, active))
        app.screenshot("deleted")
        app.assert_alive("after the card actions")


if __name__ == "__main__":
    app_session.main()
