import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A text field with a leading icon and a validation message under it.
ColumnLayout {
    id: root

    property alias text: field.text
    property alias label: field.placeholderText
    property alias echoMode: field.echoMode
    property alias input: field
    property url iconSource
    property string errorText: ""

    signal accepted()

    function forceActiveFocus() { field.forceActiveFocus() }

    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Image {
            source: root.iconSource
            sourceSize.width: 22
            sourceSize.height: 22
            Layout.alignment: Qt.AlignVCenter
            opacity: 0.6
        }

        TextField {
            id: field
            objectName: root.objectName + "Input"
            Layout.fillWidth: true
            selectByMouse: true
            onAccepted: root.accepted()
        }
    }

    Label {
        objectName: root.objectName + "Error"
        Layout.fillWidth: true
        visible: root.errorText.length > 0
        text: root.errorText
        color: "#D32F2F"
        font.pixelSize: 12
    }
}
