pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The home screen's rail: who is logged in, the two destinations with their labels, and logout
// at the bottom. It only reports choices; the screen hands them to its controllers.
Rectangle {
    id: rail

    property string userName
    property int selectedIndex
    // Space kept free under the logout button (the status bar and the update badge lie there).
    property real bottomInset

    signal destinationChosen(int index)
    signal logoutRequested()

    implicitWidth: 88
    color: Theme.rail

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.bottomMargin: rail.bottomInset + 8
        spacing: 4

        Icon {
            objectName: "railAccountIcon"
            Layout.alignment: Qt.AlignHCenter
            name: "account"
            size: 48
            color: Theme.primary
        }

        Label {
            objectName: "railUserName"
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            text: rail.userName
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }

        Item { Layout.preferredHeight: 20 }

        Repeater {
            model: [
                { label: "الأعضاء", icon: "people" },
                { label: "الإعدادات", icon: "settings" }
            ]

            delegate: ItemDelegate {
                id: destination

                required property int index
                required property var modelData
                readonly property bool selected: rail.selectedIndex === destination.index

                objectName: "railDestination" + destination.index
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                padding: 0
                // Delegates take no focus by default; the rail's destinations are Tab stops.
                focusPolicy: Qt.StrongFocus
                text: modelData.label
                Accessible.onPressAction: destination.clicked()
                Accessible.selectable: true
                Accessible.selected: selected
                onClicked: rail.destinationChosen(destination.index)

                background: Rectangle {
                    color: "transparent"
                    border.width: destination.visualFocus ? 2 : 0
                    border.color: Theme.primary
                    radius: 8
                }

                contentItem: ColumnLayout {
                    spacing: 4

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 56
                        implicitHeight: 32
                        radius: 16
                        color: destination.selected ? Theme.railSelected
                                                    : (destination.hovered ? Theme.railHovered : "transparent")

                        Icon {
                            anchors.centerIn: parent
                            name: destination.modelData.icon
                            color: destination.selected ? Theme.primaryDark : Theme.mutedIcon
                        }
                    }

                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: destination.text
                        font.pixelSize: 12
                        font.bold: destination.selected
                        color: destination.selected ? Theme.primaryDark : Theme.mutedIcon
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        ToolButton {
            id: logout
            objectName: "railLogoutButton"
            Layout.alignment: Qt.AlignHCenter
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/logout.svg"
            icon.color: Theme.mutedIcon
            Accessible.name: "تسجيل الخروج"
            Accessible.onPressAction: logout.clicked()
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 400
            ToolTip.text: Accessible.name
            onClicked: rail.logoutRequested()
        }
    }
}
