import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material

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
    border.color: "#9E9E9E"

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
                width: Math.max(60, label.implicitWidth + (selected ? 40 : 28))
                focusPolicy: Qt.StrongFocus
                text: modelData.label
                onClicked: segments.chosen(modelData.value)

                Accessible.role: Accessible.RadioButton
                Accessible.name: "لغة الكرت: " + modelData.name
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: segments.chosen(modelData.value)
                Keys.onReturnPressed: segments.chosen(modelData.value)
                Keys.onEnterPressed: segments.chosen(modelData.value)

                background: Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: height / 2
                    color: segment.selected ? "#D0E4FF" : (segment.hovered ? "#F0F0F0" : "transparent")
                    border.color: "#1565C0"
                    border.width: segment.visualFocus ? 2 : 0
                }

                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        IconImage {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: segment.selected
                            source: "qrc:/qt/qml/Tessel/assets/icons/check.svg"
                            sourceSize.width: 16
                            sourceSize.height: 16
                            color: "#0D47A1"
                        }
                        Label {
                            id: label
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.text
                            font.pixelSize: 13
                            font.bold: segment.selected
                            color: segment.selected ? "#0D47A1" : "#424242"
                        }
                    }
                }
            }
        }
    }
}
