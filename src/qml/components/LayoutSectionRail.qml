import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts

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
    color: "#FAFAFA"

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
                onChosen: function (value) { rail.languageChosen(value) }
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
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()

                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.railTitle
                    Accessible.checkable: true
                    Accessible.checked: selected

                    background: null

                    contentItem: ColumnLayout {
                        spacing: 4

                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 56
                            implicitHeight: 32
                            radius: 16
                            color: destination.selected ? "#D0E4FF" : (destination.hovered ? "#EEEEEE" : "transparent")
                            border.width: destination.visualFocus ? 2 : 0
                            border.color: Material.accentColor

                            IconImage {
                                anchors.centerIn: parent
                                source: "qrc:/qt/qml/Tessel/assets/icons/" + destination.modelData.icon + ".svg"
                                sourceSize.width: 24
                                sourceSize.height: 24
                                color: destination.selected ? "#0D47A1" : "#616161"
                            }
                        }

                        Label {
                            Layout.fillWidth: true
                            text: destination.modelData.railTitle
                            font.pixelSize: 12
                            font.bold: destination.selected
                            color: destination.selected ? "#0D47A1" : "#616161"
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
