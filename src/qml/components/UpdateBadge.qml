import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The small amber notice that a newer version is published; pressing it opens the details.
AbstractButton {
    id: badge

    property string version

    text: "تحديث متاح: " + "\u202A" + version + "\u202C"
    Accessible.onPressAction: badge.clicked()
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32

    background: Rectangle {
        radius: 16
        color: badge.hovered ? Theme.updateBadgeHovered : Theme.updateBadge
        border.color: badge.visualFocus ? Theme.primary : Theme.updateBadgeBorder
        border.width: badge.visualFocus ? 2 : 1
    }

    contentItem: RowLayout {
        spacing: 6

        Icon {
            name: "update"
            size: 18
            color: Theme.updateBadgeText
        }
        Label {
            objectName: "updateBadgeText"
            text: badge.text
            font.bold: true
            font.pixelSize: 12
            color: Theme.updateBadgeText
        }
    }
}
