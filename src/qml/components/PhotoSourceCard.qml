import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// One source of the photo picker's empty state: a light outlined tile with a large blue icon
// above its label. The whole tile is the button.
AbstractButton {
    id: card

    property string iconName
    property string label
    // The picked file is being read.
    property bool busy: false

    implicitHeight: 132
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: card.clicked()

    background: Rectangle {
        radius: 12
        color: card.down ? Theme.railSelected : card.hovered ? Theme.hoveredRow : "white"
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? Theme.primary : Theme.divider
    }

    contentItem: Item {
        ColumnLayout {
            anchors.centerIn: parent
            spacing: 10

            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 48
                implicitHeight: 48

                Icon {
                    anchors.centerIn: parent
                    visible: !card.busy
                    name: card.iconName
                    size: 48
                    color: Theme.primary
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: card.busy
                    running: visible
                    Accessible.ignored: true
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: card.label
                font.pixelSize: 15
                font.bold: true
            }
        }
    }
}
