"""Replacing a member's photo through the file dialog, as clerk."""

import os
import shutil
import subprocess
import unittest

import app_session
from app_session import AppSession, fixture

PHOTO = "green-portrait.jpg"


def greenish(colour):
    r, g, b = colour
    return g > r + 40 and g > b + 40


class PhotoRoad(unittest.TestCase):

    def test_replace_the_photo(self):
        app = AppSession(self, "replace-photo").start()
        # The photo lies where the file dialog opens.
        for folder in (app.work_dir, os.path.join(app.home, "Pictures")):
            os.makedirs(folder, exist_ok=True)
            shutil.copy(fixture("photos", PHOTO), os.path.join(folder, PHOTO))
        app.login("clerk", "clerk123")
        token = app.server.token("admin", "admin123")
        app.open_member("Weber", "Daniel Weber")

        photo = app.wait_for(role="image", name="صورة العضو", what="his photo")
        old = app.mean_colour(photo, app.screenshot("old-photo"))
        self.assertFalse(greenish(old), f"the old photo is not the green one already: {old}")

        app.click(app.wait_for(role="push button", name="تغيير الصورة"))
        dialog = app.wait_for(role="dialog", name="تغيير صورة العضو")
        app.wait_for(name="اختر صورة للعضو ثم قم بقصها واعتمادها", within=dialog)
        app.screenshot("picker")
        app.click(app.tree().find(role="push button", name="المعرض", within=dialog))

        # The file dialog: the photo's name typed, Enter.
        app.pick_file(os.path.join(app.work_dir, PHOTO), title="اختر صورة")

        # The crop state: approve.
        approve = app.wait_for(role="push button", name="اعتماد الصورة", what="the crop view's approve button")
        self.assertIsNotNone(app.tree().find(role="push button", name="تغيير الصورة",
                                             within=app.tree().find(role="dialog", name="تغيير صورة العضو")))
        app.screenshot("crop")
        app.click(approve)

        app.toast("تم", "تم رفع الصورة بنجاح")
        app.wait_gone(role="dialog", name="تغيير صورة العضو")
        counts = app.wait_for_request("POST /api/v1/users/2/photo")
        self.assertEqual(counts["POST /api/v1/users/2/photo"], 1, counts)

        # The stand-in holds the green photo, and the frame shows it.
        status, stored = app.server.request("GET", "/api/v1/users/2/photo", token=token)
        self.assertEqual(status, 200)
        stored_path = os.path.join(app.root, "stored.jpg")
        with open(stored_path, "wb") as out:
            out.write(stored)
        mean = subprocess.run(["convert", stored_path, "-resize", "1x1!", "-depth", "8", "txt:-"],
                              capture_output=True, text=True).stdout
        self.assertIn("srgb", mean.lower())

        def shows_green():
            node = app.tree().find(role="image", name="صورة العضو")
            return node is not None and greenish(app.mean_colour(node, app.screenshot("new-photo"))) and node
        app.wait_until(shows_green, "the green photo in the frame")
        app.assert_alive("after replacing the photo")


if __name__ == "__main__":
    app_session.main()
