import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The card exactly as it will print, on the grey pane: the controller's document drawn for the
// screen's pixels, what stands in its place while it is made or when it could not be, the warning
// under it when its barcode does not read back, and above it the pane's own actions: printing the
// document shown (for admins who may print cards) and saving it as a PDF.
Rectangle {
    id: pane
    objectName: "previewPane"

    required property CardPrintPreviewController controller
    // The admin may print cards: the pane's print action is there.
    required property bool canPrint

    color: Theme.pageBackground

    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        // At most 1000 wide, in whole pixels so the page lands on the pixel grid.
        width: Math.floor(Math.min(1000, parent.width - 32))
        spacing: 12

        RowLayout {
            objectName: "previewActions"
            Layout.fillWidth: true
            spacing: 8

            Item { Layout.fillWidth: true }

            Button {
                id: previewPrintAction
                objectName: "previewPrintAction"
                visible: pane.canPrint
                enabled: preview.shownRevision > 0
                text: "طباعة"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/print.svg"
                flat: true
                Accessible.name: "طباعة المعاينة"
                ToolTip.visible: hovered
                Accessible.onPressAction: previewPrintAction.clicked()
                ToolTip.text: Accessible.name
                onClicked: pane.controller.printPreviewDocumentAsync(pane.Window.window)
            }
            Button {
                id: savePdfAction
                objectName: "savePdfAction"
                enabled: preview.shownRevision > 0
                text: "حفظ PDF"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/save.svg"
                flat: true
                Accessible.name: text
                Accessible.onPressAction: savePdfAction.clicked()
                onClicked: pane.controller.savePdfAsync(pane.Window.window)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The card's edge on the grey pane.
            Rectangle {
                visible: preview.shownRevision > 0
                x: preview.pageRect.x - 1
                y: preview.pageRect.y - 1
                width: preview.pageRect.width + 2
                height: preview.pageRect.height + 2
                color: "transparent"
                border.color: Theme.fieldBorder
            }

            CardPdfPreviewItem {
                id: preview
                objectName: "cardPreview"
                anchors.fill: parent
                // Room under the page for the barcode warning.
                anchors.bottomMargin: 56
                controller: pane.controller
                maximumPageWidth: 1000
                Accessible.role: Accessible.Graphic
                Accessible.name: "معاينة الكرت"
            }

            // Until the first page is there. Made only while needed: a busy indicator that is
            // merely hidden can leave its fade-out running, and a running animation redraws the
            // window without end.
            Loader {
                anchors.centerIn: parent
                active: preview.shownRevision === 0 && preview.errorText === ""
                sourceComponent: BusyIndicator { }
            }

            // A document that could not be made or drawn says why in place of the page.
            ErrorLine {
                objectName: "previewError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 600)
                visible: text !== ""
                text: preview.errorText
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
            }

            // Right under the page: the bars of this card blur together.
            ErrorLine {
                objectName: "barcodeWarning"
                x: preview.x + preview.pageRect.x
                y: preview.y + preview.pageRect.y + preview.pageRect.height + 12
                width: preview.pageRect.width
                visible: text !== "" && preview.shownRevision > 0
                text: pane.controller.barcodeWarning
                color: Theme.warning
                font.pixelSize: 15
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
