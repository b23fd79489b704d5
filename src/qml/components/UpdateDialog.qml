import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The update notice: both versions, the release notes, and either the download button or, when
// the server gives no address, the advice to ask the administrator. Shows what the controller
// holds when it opens. Escape, a click outside and "لاحقاً" close it.
Dialog {
    id: dialog
    objectName: "updateDialog"

    required property VersionCheckController controller
    readonly property bool canDownload: controller.downloadUrl.length > 0
    readonly property bool hasNotes: controller.releaseNotes.length > 0

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    padding: 20
    title: "تحديث متاح"

    header: RowLayout {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.preferredWidth: 12 }
        Icon {
            Layout.topMargin: 16
            name: "update"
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

    contentItem: ColumnLayout {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        // No spacing of its own: the gaps between the lines are exactly the ones set below.
        spacing: 0

        Label {
            objectName: "updateDialogCurrent"
            Layout.fillWidth: true
            text: "الإصدار الحالي: " + "\u202A" + dialog.controller.currentVersion + "\u202C"
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            objectName: "updateDialogLatest"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: "الإصدار الجديد: " + "\u202A" + dialog.controller.latestVersion + "\u202C"
            font.bold: true
            color: Theme.primary
            horizontalAlignment: Text.AlignLeft
        }
        Item { Layout.preferredHeight: 12 }
        Label {
            objectName: "updateDialogNotesHeading"
            Layout.fillWidth: true
            visible: dialog.hasNotes
            text: "ملاحظات الإصدار:"
            font.bold: true
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            objectName: "updateDialogNotes"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: dialog.hasNotes
            // The server's words as they are: never read as markup, so nothing in them is fetched.
            text: dialog.controller.releaseNotes
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }

    footer: RowLayout {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            id: later
            objectName: "updateDialogLater"
            Layout.bottomMargin: 8
            text: "لاحقاً"
            Accessible.onPressAction: later.clicked()
            flat: true
            focus: true
            onClicked: dialog.close()
        }
        Button {
            id: download
            objectName: "updateDialogDownload"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            visible: dialog.canDownload
            text: "تحميل"
            Accessible.onPressAction: download.clicked()
            highlighted: true
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/download.svg"
            // The notice stays open: the admin may need the address again.
            onClicked: dialog.controller.openDownloadUrl()
        }
        Button {
            id: ok
            objectName: "updateDialogOk"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            visible: !dialog.canDownload
            text: "حسناً"
            Accessible.onPressAction: ok.clicked()
            highlighted: true
            onClicked: {
                dialog.close()
                dialog.controller.acknowledgeWithoutDownload()
            }
        }
    }
}
