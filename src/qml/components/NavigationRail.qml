import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts

// The home screen's rail: who is logged in, the two destinations with their labels, and logout
// at the bottom. It only reports choices; the screen decides what they do.
Rectangle {
    id: rail

    property string userName: ""
    property int selectedIndex: 0
    // Space kept free under the logout button (the status bar and the update badge lie there).
    property real bottomInset: 0

    signal destinationChosen(int index)
    signal logoutRequested()

    implicitWidth: 88
    color: "#FAFAFA"

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.bottomMargin: rail.bottomInset + 8
        spacing: 4

        IconImage {
            objectName: "railAccountIcon"
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/qt/qml/Tessel/assets/icons/account.svg"
            sourceSize.width: 48
            sourceSize.height: 48
            color: Material.color(Material.Blue)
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
                objectName: "railDestination" + index
                required property int index
                required property var modelData
                readonly property bool selected: rail.selectedIndex === index

                Layout.fillWidth: true
                Layout.preferredHeight: 64
                padding: 0
                background: null
                onClicked: rail.destinationChosen(index)

                contentItem: ColumnLayout {
                    spacing: 4

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 56
                        implicitHeight: 32
                        radius: 16
                        color: destination.selected ? "#D0E4FF" : (destination.hovered ? "#EEEEEE" : "transparent")

                        IconImage {
                            anchors.centerIn: parent
                            source: "qrc:/qt/qml/Tessel/assets/icons/" + destination.modelData.icon + ".svg"
                            sourceSize.width: 24
                            sourceSize.height: 24
                            color: destination.selected ? "#0D47A1" : "#616161"
                        }
                    }

                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: destination.modelData.label
                        font.pixelSize: 12
                        font.bold: destination.selected
                        color: destination.selected ? "#0D47A1" : "#616161"
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        ToolButton {
            objectName: "railLogoutButton"
            Layout.alignment: Qt.AlignHCenter
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/logout.svg"
            icon.color: "#616161"
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: "تسجيل الخروج"
            onClicked: rail.logoutRequested()
        }
    }
}
