pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The home screen's rail: who is logged in, the destinations with their labels (the print list
// with how many members it holds, for an admin who may print), and logout at the bottom. It only
// reports choices; the screen hands them to its controllers.
Rectangle {
    id: rail

    property string userName
    property int selectedIndex
    // Space kept free under the logout button (the status bar and the update badge lie there).
    property real bottomInset
    // The print list's entry is shown (the admin may print cards), with its number of members.
    property bool showPrintList
    property int printListCount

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
            // `destination` is HomeController's Destination.
            model: [
                { label: "الأعضاء", icon: "people", destination: 0 },
                { label: "الإعدادات", icon: "settings", destination: 1 },
                { label: "قائمة الطباعة", icon: "print", destination: 2 }
            ]

            delegate: ItemDelegate {
                id: destination

                required property var modelData
                readonly property int target: modelData.destination
                readonly property bool selected: rail.selectedIndex === destination.target
                readonly property bool isPrintList: destination.target === 2

                objectName: "railDestination" + destination.target
                visible: !destination.isPrintList || rail.showPrintList
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                padding: 0
                // Delegates take no focus by default; the rail's destinations are Tab stops.
                focusPolicy: Qt.StrongFocus
                text: modelData.label
                Accessible.name: destination.isPrintList ? text + " (" + rail.printListCount + ")" : text
                Accessible.onPressAction: destination.clicked()
                Accessible.selectable: true
                Accessible.selected: selected
                onClicked: rail.destinationChosen(destination.target)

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

                        // How many members the print list holds.
                        Rectangle {
                            objectName: "printListBadge"
                            visible: destination.isPrintList && rail.printListCount > 0
                            anchors.top: parent.top
                            anchors.topMargin: -4
                            anchors.right: parent.right
                            anchors.rightMargin: -2
                            implicitWidth: Math.max(20, String(rail.printListCount).length * 7 + 8)
                            implicitHeight: 20
                            radius: 10
                            color: Theme.red

                            Label {
                                objectName: "printListBadgeText"
                                anchors.centerIn: parent
                                text: rail.printListCount
                                color: "white"
                                font.pixelSize: 11
                                font.bold: true
                            }
                        }
                    }

                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: rail.width - 4
                        text: destination.text
                        elide: Text.ElideRight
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
