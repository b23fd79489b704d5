import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// One search result, bound to the roles of MemberListModel: avatar, full name and group line. A
// selected row is tinted blue; the row with the keyboard focus is outlined.
ItemDelegate {
    id: row

    required property int index
    required property string displayName
    required property string subtitle
    required property string initial
    required property url thumbnail
    required property bool selected
    required property string accessibleName

    implicitHeight: 64
    leftPadding: 12
    rightPadding: 12

    Accessible.name: accessibleName
    Accessible.onPressAction: row.clicked()
    Accessible.selectable: true
    Accessible.selected: selected

    background: Rectangle {
        color: row.selected ? Theme.selectedRow : (row.hovered ? Theme.hoveredRow : "transparent")
        border.width: row.activeFocus ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: RowLayout {
        spacing: 12

        MemberAvatar {
            Layout.alignment: Qt.AlignVCenter
            thumbnail: row.thumbnail
            initial: row.initial
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.displayName
                font.pixelSize: 14
                color: Theme.text
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                font.pixelSize: 12
                color: Theme.secondaryText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
