import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel

// A text field with a leading icon and a validation message under it. The field is named by its
// label for screen readers; the message is announced as an alert and added to the description.
ColumnLayout {
    id: root

    property alias text: field.text
    property alias label: field.placeholderText
    property alias echoMode: field.echoMode
    property alias input: field
    property string iconName
    property string errorText: ""

    signal accepted()

    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Icon {
            Layout.alignment: Qt.AlignVCenter
            name: root.iconName
            size: 22
            opacity: 0.6
        }

        TextField {
            id: field
            objectName: root.objectName + "Input"
            Layout.fillWidth: true
            selectByMouse: true
            // Mirrored to the right, like the label: the empty field's cursor starts where Arabic
            // does, whatever the keyboard's language.
            horizontalAlignment: TextInput.AlignLeft
            // Qt 6.4 gives a password field no accessible name, whatever it is set to: the label
            // also goes into the description, which screen readers read with the field.
            Accessible.name: root.label
            Accessible.description: root.errorText.length > 0 ? root.label + "، " + root.errorText : root.label
            onAccepted: root.accepted()
        }
    }

    ErrorLine {
        objectName: root.objectName + "Error"
        Layout.fillWidth: true
        visible: root.errorText.length > 0
        text: root.errorText
        font.pixelSize: 12
    }
}
