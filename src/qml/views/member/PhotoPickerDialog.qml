import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The member's new photo: a modal dialog around the photo picker. When the picker hands over the
// cropped bytes, cropped() passes them on and the dialog waits, its approve button busy, for
// handOverFinished(): taken (uploaded), it closes with finished(true); refused, it stays open
// with the picture and its framing, so the admin can approve again once the reason (shown by
// whoever refused) is dealt with. Closed any other way (Escape, a click outside) it ends with
// finished(false) and hands nothing over; it cannot be closed while a crop is out. Made anew for
// every opening, so nothing picked is kept.
Dialog {
    id: dialog
    objectName: "photoPickerDialog"

    property bool handedOver: false

    signal cropped(var pngBytes)
    signal finished(bool handedOver)

    // The receiver of cropped() says how it went.
    function handOverFinished(taken: bool) {
        picker.picker.handOverFinished(taken)
        if (taken) {
            dialog.handedOver = true
            dialog.close()
        }
    }

    modal: true
    focus: true
    closePolicy: picker.picker && picker.picker.isUploading ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    anchors.centerIn: Overlay.overlay
    padding: 20
    title: "تغيير صورة العضو"

    header: RowLayout {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.preferredWidth: 12 }
        Icon {
            Layout.topMargin: 16
            name: "add_a_photo"
            color: Theme.primary
        }
        Label {
            Layout.topMargin: 16
            Layout.fillWidth: true
            text: dialog.title
            font.pixelSize: 18
            font.bold: true
        }
    }

    PhotoPicker {
        id: picker
        objectName: "photoPicker"
        anchors.fill: parent
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        implicitWidth: 520
        focus: true
        waitsForHandOver: true
        onCropped: bytes => dialog.cropped(bytes)
    }

    onClosed: {
        // Whatever is still being read or rendered hands nothing over any more.
        picker.picker.close()
        dialog.finished(dialog.handedOver)
    }
}
