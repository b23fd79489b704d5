import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The card being printed, as the print preview chose it: its number masked like the one the admin
// pressed, its status chip, creation date, status and whether it is frozen.
Rectangle {
    id: box
    objectName: "cardDetailsBox"

    required property CardPrintPreviewController controller

    implicitHeight: details.implicitHeight + 32
    radius: 12
    color: Theme.infoBox

    ColumnLayout {
        id: details
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Icon {
                name: "credit-card"
                size: 26
                color: Theme.blueText
            }
            Label {
                objectName: "displayCardNumber"
                Layout.fillWidth: true
                text: box.controller.displayCardNumber
                color: Theme.blueText
                font.pixelSize: 20
                font.bold: true
                font.letterSpacing: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle {
                objectName: "statusChip"
                implicitWidth: chipText.implicitWidth + 20
                implicitHeight: chipText.implicitHeight + 8
                radius: height / 2
                color: box.controller.selectedCardActive ? Theme.statusActive : Theme.statusInactive

                Label {
                    id: chipText
                    objectName: "statusChipText"
                    anchors.centerIn: parent
                    text: box.controller.selectedCardChipText
                    color: "white"
                    font.pixelSize: 13
                    font.bold: true
                }
            }
        }

        CardDetailRow {
            objectName: "createDateRow"
            visible: box.controller.selectedCardCreateDateText !== ""
            iconName: "calendar"
            label: "تاريخ الإنشاء"
            value: box.controller.selectedCardCreateDateText
        }
        CardDetailRow {
            objectName: "statusRow"
            iconName: "fingerprint"
            label: "الحالة"
            value: box.controller.selectedCardStatusText
        }
        CardDetailRow {
            objectName: "frozenRow"
            visible: box.controller.selectedCardFrozen
            iconName: "snowflake"
            label: "مجمد"
            value: "نعم"
            valueColor: Theme.warning
        }
    }
}
