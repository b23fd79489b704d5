pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core

// Two compact segments choosing the card language: "EN" and "عربي". Exactly one is selected, the
// one equal to `language`; choosing the other reports its value and leaves the rest to the screen.
Rectangle {
    id: segments

    property string language: "en"

    signal chosen(string value)

    implicitWidth: 84
    implicitHeight: 28
    radius: height / 2
    color: "transparent"
    border.color: Theme.hint
    border.width: 1
    clip: true

    Accessible.role: Accessible.Grouping
    Accessible.name: "لغة الكرت"

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: [
                { value: "en", label: "EN", spoken: "الإنجليزية" },
                { value: "ar", label: "عربي", spoken: "العربية" }
            ]

            delegate: AbstractButton {
                id: segment
                objectName: "languageSegment_" + modelData.value
                required property var modelData
                required property int index
                readonly property bool selected: segments.language === modelData.value

                // Two equal halves.
                Layout.fillHeight: true
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                focusPolicy: Qt.StrongFocus
                checkable: true
                checked: selected
                // A checked segment stays checked: choosing it again changes nothing.
                onClicked: {
                    checked = Qt.binding(() => segment.selected)
                    if (!selected)
                        segments.chosen(modelData.value)
                }

                Accessible.role: Accessible.RadioButton
                Accessible.name: "لغة الكرت: " + modelData.spoken
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: segment.clicked()

                background: Rectangle {
                    color: segment.selected ? Theme.railSelected : (segment.hovered ? Theme.railHovered : "transparent")
                    border.color: segment.visualFocus ? Theme.primary : "transparent"
                    border.width: segment.visualFocus ? 2 : 0
                    radius: segment.visualFocus ? 4 : 0
                }

                contentItem: Label {
                    text: segment.modelData.label
                    font.pixelSize: 11
                    font.bold: segment.selected
                    color: segment.selected ? Theme.primaryDark : Theme.panelHeading
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    // The line between the two segments.
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 1
        height: parent.height
        color: Theme.hint
    }
}
