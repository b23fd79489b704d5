import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One search result: avatar, full name and group. A selected row is tinted blue.
ItemDelegate {
    id: row

    property string title: ""
    property string subtitle: ""
    property bool selected: false
    property url photoSource
    property string initial: ""

    implicitHeight: 64
    leftPadding: 12
    rightPadding: 12

    background: Rectangle {
        color: row.selected ? Qt.rgba(0.129, 0.588, 0.953, 0.10)
                            : (row.hovered ? "#F5F5F5" : "transparent")
    }

    contentItem: RowLayout {
        spacing: 12

        MemberAvatar {
            Layout.alignment: Qt.AlignVCenter
            photoSource: row.photoSource
            initial: row.initial
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: 14
                color: "#212121"
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                font.pixelSize: 12
                color: "#757575"
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
