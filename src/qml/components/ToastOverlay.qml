import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core

// Shows the toast that ToastCenter holds now, at the edge it names, above every page and dialog.
// It takes neither the focus nor the clicks meant for the screen under it; a click on it ends
// it early. Screen readers hear it as an alert.
Popup {
    id: toast

    readonly property bool coloured: ToastCenter.kind !== ToastCenter.Info

    parent: Overlay.overlay
    visible: ToastCenter.active
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    z: 1000
    width: Math.min((parent ? parent.width : 0) - 48, 480)
    x: ((parent ? parent.width : 0) - width) / 2
    y: ToastCenter.position === ToastCenter.Bottom ? (parent ? parent.height : 0) - height - 24 : 24
    padding: 12

    background: Rectangle {
        objectName: "toast"
        radius: 8
        color: ToastCenter.kind === ToastCenter.Success ? Theme.toastSuccess
             : ToastCenter.kind === ToastCenter.Failure ? Theme.toastFailure : Theme.toastInfo
        Accessible.role: Accessible.AlertMessage
        Accessible.name: ToastCenter.title
        Accessible.description: ToastCenter.message

        TapHandler {
            // Not while it fades out, when it no longer holds a toast (nor a name).
            enabled: ToastCenter.active
            onTapped: ToastCenter.dismiss()
        }
    }

    contentItem: ColumnLayout {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 4

        Label {
            objectName: "toastTitle"
            Layout.fillWidth: true
            text: ToastCenter.title
            font.bold: true
            color: toast.coloured ? Theme.toastText : Theme.text
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "toastMessage"
            Layout.fillWidth: true
            text: ToastCenter.message
            color: toast.coloured ? Theme.toastText : Theme.text
            wrapMode: Text.Wrap
        }
    }
}
