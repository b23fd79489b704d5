pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The light amber box of what is missing or doubtful in the member's record: a header with the
// count and one coloured chip per warning, wrapping onto further lines.
Rectangle {
    id: box

    required property MemberDetailController detail

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: Theme.warningBox
    border.width: 1
    border.color: Qt.rgba(Theme.amber.r, Theme.amber.g, Theme.amber.b, 0.5)
    Accessible.role: Accessible.Grouping
    Accessible.name: box.detail.warningTitle

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 8
            Icon {
                name: "warning_amber"
                color: Theme.amber
            }
            Label {
                objectName: "warningTitle"
                Layout.fillWidth: true
                text: box.detail.warningTitle
                color: Theme.warningText
                font.bold: true
                font.pixelSize: 15
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Flow {
            objectName: "warningChips"
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: box.detail.warnings

                delegate: Rectangle {
                    id: chip

                    required property dataQualityIssue modelData
                    required property int index
                    readonly property color tint: modelData.color

                    objectName: "warningChip" + index
                    // What the test and a screen reader read.
                    property string message: modelData.message
                    implicitWidth: chipRow.implicitWidth + 20
                    implicitHeight: 30
                    radius: height / 2
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
                    border.width: 1
                    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.3)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: message

                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: chip.modelData.icon
                            size: 16
                            color: chip.tint
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.message
                            color: chip.tint
                            font.pixelSize: 13
                        }
                    }
                }
            }
        }
    }
}
