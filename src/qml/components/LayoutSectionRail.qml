pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The layout editor's rail: the card language at the top, then the sections, each with its icon
// and title always shown. It only reports choices; the screen decides what they do.
Rectangle {
    id: rail

    // {railTitle, icon} per section, in order.
    property var sections: []
    property int selectedIndex: 0
    property string language: "en"

    signal sectionChosen(int index)
    signal languageChosen(string value)

    implicitWidth: 96
    color: Theme.rail

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: parent.width
            y: 12
            spacing: 4

            LanguageSegments {
                objectName: "languageSegments"
                Layout.alignment: Qt.AlignHCenter
                language: rail.language
                onChosen: value => rail.languageChosen(value)
            }

            Item { Layout.preferredHeight: 12 }

            Repeater {
                model: rail.sections

                delegate: AbstractButton {
                    id: destination
                    objectName: "sectionDestination" + index
                    required property int index
                    required property var modelData
                    readonly property bool selected: rail.selectedIndex === index

                    Layout.fillWidth: true
                    Layout.preferredHeight: 64
                    focusPolicy: Qt.StrongFocus
                    onClicked: rail.sectionChosen(index)

                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.railTitle
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: destination.clicked()

                    background: null

                    contentItem: ColumnLayout {
                        spacing: 4

                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 56
                            implicitHeight: 32
                            radius: 16
                            color: destination.selected ? Theme.railSelected : (destination.hovered ? Theme.railHovered : "transparent")
                            border.width: destination.visualFocus ? 2 : 0
                            border.color: Theme.primary

                            Icon {
                                anchors.centerIn: parent
                                name: destination.modelData.icon
                                color: destination.selected ? Theme.primaryDark : Theme.mutedIcon
                            }
                        }

                        Label {
                            Layout.fillWidth: true
                            text: destination.modelData.railTitle
                            font.pixelSize: 12
                            font.bold: destination.selected
                            color: destination.selected ? Theme.primaryDark : Theme.mutedIcon
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
