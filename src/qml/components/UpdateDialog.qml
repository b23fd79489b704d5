import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core

// The update notice: both versions, the release notes, and either the download button or, when
// the server gives no address, the advice to ask the administrator. Shows what the controller
// holds when it opens.
Dialog {
    id: dialog
    objectName: "updateDialog"

    property VersionCheckController controller

    // Version texts stay left to right inside the Arabic lines.
    function ltr(text) { return "\u202A" + text + "\u202C" }

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    padding: 20

    header: RowLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.preferredWidth: 12 }
        IconImage {
            Layout.topMargin: 16
            source: "qrc:/qt/qml/Tessel/assets/icons/update.svg"
            sourceSize.width: 24
            sourceSize.height: 24
            color: Material.color(Material.Blue)
        }
        Label {
            Layout.topMargin: 16
            Layout.fillWidth: true
            text: "تحديث متاح"
            font.pixelSize: 18
            font.bold: true
        }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 4

        Label {
            objectName: "updateDialogCurrent"
            Layout.fillWidth: true
            text: "الإصدار الحالي: " + (dialog.controller ? dialog.ltr(dialog.controller.currentVersion) : "")
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            objectName: "updateDialogLatest"
            Layout.fillWidth: true
            text: "الإصدار الجديد: " + (dialog.controller ? dialog.ltr(dialog.controller.latestVersion) : "")
            font.bold: true
            color: Material.color(Material.Blue)
            horizontalAlignment: Text.AlignLeft
        }
        Item { Layout.preferredHeight: 12 }
        Label {
            Layout.fillWidth: true
            visible: dialog.controller !== null && dialog.controller.releaseNotes.length > 0
            text: "ملاحظات الإصدار:"
            font.bold: true
            horizontalAlignment: Text.AlignLeft
        }
        Item {
            visible: dialog.controller !== null && dialog.controller.releaseNotes.length > 0
            Layout.preferredHeight: 4
        }
        Label {
            objectName: "updateDialogNotes"
            Layout.fillWidth: true
            visible: dialog.controller !== null && dialog.controller.releaseNotes.length > 0
            text: dialog.controller ? dialog.controller.releaseNotes : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }

    footer: RowLayout {
        id: buttons
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        readonly property bool canDownload: dialog.controller !== null && dialog.controller.downloadUrl.length > 0
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            objectName: "updateDialogLater"
            Layout.bottomMargin: 8
            text: "لاحقاً"
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "updateDialogDownload"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            visible: buttons.canDownload
            text: "تحميل"
            highlighted: true
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/download.svg"
            // The notice stays open: the admin may need the address again.
            onClicked: dialog.controller.openDownloadUrl()
        }
        Button {
            objectName: "updateDialogOk"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            visible: !buttons.canDownload
            text: "حسناً"
            highlighted: true
            onClicked: {
                dialog.close()
                dialog.controller.acknowledgeWithoutDownload()
            }
        }
    }
}
