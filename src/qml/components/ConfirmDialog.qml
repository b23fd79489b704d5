import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core

// Asks before an action that changes something: a title, the question, "إلغاء" and a confirm
// button filled in the action's colour. A click outside, Escape and "إلغاء" close it without
// doing anything; the confirm button closes it and says so through confirmed().
Dialog {
    id: dialog

    property string message
    property string confirmText
    property color confirmColor: Theme.primary

    signal confirmed()

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    padding: 20

    header: Label {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        text: dialog.title
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignLeft
    }

    contentItem: Label {
        objectName: "confirmDialogMessage"
        LayoutMirroring.enabled: true
        text: dialog.message
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: RowLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            id: cancel
            objectName: "confirmDialogCancel"
            Layout.bottomMargin: 8
            text: "إلغاء"
            flat: true
            focus: true
            Accessible.name: text
            Accessible.onPressAction: cancel.clicked()
            onClicked: dialog.close()
        }
        Button {
            id: confirm
            objectName: "confirmDialogConfirm"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            text: dialog.confirmText
            Material.background: dialog.confirmColor
            Material.foreground: "white"
            Accessible.name: text
            Accessible.onPressAction: confirm.clicked()
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
