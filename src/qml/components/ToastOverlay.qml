import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core

// Shows the toasts that App.toasts is asked for: one at a time, three seconds each, at the top of
// the window unless the caller asks for the bottom.
Item {
    id: overlay

    property var queue: []

    function next() {
        if (toast.visible || queue.length === 0)
            return
        const item = queue.shift()
        titleText.text = item.title
        messageText.text = item.message
        toast.kind = item.kind
        toast.atBottom = item.position === ToastCenter.Bottom
        toast.visible = true
        hideTimer.restart()
    }

    Connections {
        target: App.toasts
        function onToastRequested(title, message, kind, position) {
            overlay.queue.push({ title: title, message: message, kind: kind, position: position })
            overlay.next()
        }
    }

    Timer {
        id: hideTimer
        interval: 3000
        onTriggered: {
            toast.visible = false
            overlay.next()
        }
    }

    Rectangle {
        id: toast
        objectName: "toast"

        property int kind: ToastCenter.Info
        property bool atBottom: false
        readonly property bool coloured: kind !== ToastCenter.Info

        visible: false
        width: Math.min(overlay.width - 48, 480)
        height: column.implicitHeight + 24
        anchors.horizontalCenter: parent.horizontalCenter
        y: atBottom ? overlay.height - height - 24 : 24
        radius: 8
        color: kind === ToastCenter.Success ? "#2E7D32" : kind === ToastCenter.Failure ? "#C62828" : "#EEEEEE"

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4

            Label {
                id: titleText
                objectName: "toastTitle"
                Layout.fillWidth: true
                font.bold: true
                color: toast.coloured ? "white" : "#212121"
                wrapMode: Text.Wrap
            }
            Label {
                id: messageText
                objectName: "toastMessage"
                Layout.fillWidth: true
                color: toast.coloured ? "white" : "#212121"
                wrapMode: Text.Wrap
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                toast.visible = false
                overlay.next()
            }
        }
    }
}
