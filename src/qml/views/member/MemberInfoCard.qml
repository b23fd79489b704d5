pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The member's photo and, beside it, "بيانات العضو" with the info rows: grey label at the start,
// value at the end.
Pane {
    id: card

    required property MemberDetailController detail
    // The photo frame, for tests that compare its pixels.
    readonly property Item photoFrame: photo

    signal editPhotoRequested()

    padding: 16
    Accessible.role: Accessible.Grouping
    Accessible.name: "بيانات العضو"

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Theme.divider
    }

    RowLayout {
        anchors.fill: parent
        spacing: 16

        MemberPhotoFrame {
            id: photo
            objectName: "memberPhotoFrame"
            Layout.alignment: Qt.AlignTop
            detail: card.detail
            canEdit: CardController.canEditPhoto
            onEditRequested: card.editPhotoRequested()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            Label {
                text: "بيانات العضو"
                font.pixelSize: 16
                font.bold: true
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }

            Repeater {
                model: card.detail.infoRows

                delegate: RowLayout {
                    id: row

                    required property memberInfoRow modelData
                    required property int index

                    objectName: "infoRow" + index
                    // What a test reads.
                    readonly property string label: modelData.label
                    readonly property string value: modelData.value

                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        text: row.label
                        color: Theme.secondaryText
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.value
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: row.label + ": " + row.value
                    }
                }
            }
        }
    }
}
