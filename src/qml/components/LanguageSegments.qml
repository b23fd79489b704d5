import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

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
    border.color: "#9E9E9E"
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
                    checked = Qt.binding(function () { return segment.selected })
                    if (!selected)
                        segments.chosen(modelData.value)
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                Accessible.role: Accessible.RadioButton
                Accessible.name: "لغة الكرت: " + modelData.spoken
                Accessible.checkable: true
                Accessible.checked: selected

                background: Rectangle {
                    color: segment.selected ? "#D0E4FF" : (segment.hovered ? "#EEEEEE" : "transparent")
                    border.color: segment.visualFocus ? Material.accentColor : "transparent"
                    border.width: segment.visualFocus ? 2 : 0
                    radius: segment.visualFocus ? 4 : 0
                }

                contentItem: Label {
                    id: label
                    text: segment.modelData.label
                    font.pixelSize: 11
                    font.bold: segment.selected
                    color: segment.selected ? "#0D47A1" : "#424242"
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
        color: "#9E9E9E"
    }
}
