pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tessel.Core

// The card language as two adjoining segments, "EN" and "عربي", in a compact size. The segment
// equal to `value` is selected; choosing one only asks for the change (`chosen`).
Rectangle {
    id: segments

    property string value
    signal chosen(string value)

    implicitWidth: row.implicitWidth
    implicitHeight: 32
    radius: 16
    color: "white"
    border.color: Theme.hint

    Row {
        id: row
        anchors.fill: parent

        Repeater {
            model: [
                { label: "EN", value: "en", name: "الإنجليزية" },
                { label: "عربي", value: "ar", name: "العربية" }
            ]

            delegate: AbstractButton {
                id: segment

                required property var modelData
                readonly property bool selected: segments.value === modelData.value

                objectName: "language_" + modelData.value
                height: segments.height
                width: Math.max(60, implicitContentWidth + 24)
                focusPolicy: Qt.StrongFocus
                text: modelData.label
                // The button's own checked state is what a screen reader is told (the attached
                // Accessible.checked alone is not published until it first changes); a click
                // toggles it, so it is bound to the choice again.
                checkable: true
                checked: selected
                onClicked: {
                    checked = Qt.binding(() => segment.selected)
                    segments.chosen(modelData.value)
                }

                Accessible.role: Accessible.RadioButton
                Accessible.name: "لغة الكرت: " + modelData.name
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: segment.clicked()
                Keys.onReturnPressed: segment.clicked()
                Keys.onEnterPressed: segment.clicked()

                background: Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: height / 2
                    color: segment.selected ? Theme.railSelected : (segment.hovered ? Theme.railHovered : "transparent")
                    border.color: Theme.blueText
                    border.width: segment.visualFocus ? 2 : 0
                }

                contentItem: Item {
                    implicitWidth: children[0].implicitWidth
                    implicitHeight: children[0].implicitHeight

                    Row {
                        anchors.centerIn: parent
                        spacing: 4

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: segment.selected
                            name: "check"
                            size: 16
                            color: Theme.primaryDark
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.text
                            font.pixelSize: 13
                            font.bold: segment.selected
                            color: segment.selected ? Theme.primaryDark : Theme.text
                        }
                    }
                }
            }
        }
    }
}
