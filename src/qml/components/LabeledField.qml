import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// A text field with a leading icon, its label above it once it holds text, and a validation
// message under it. The field is named by its label for screen readers; the message is
// announced as an alert and added to the description.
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

    // Qt 6.4's fields show their label only while empty; once there is text it stays above it,
    // so a filled form still says which field is which. Its room is kept, so nothing moves.
    Label {
        objectName: root.objectName + "Label"
        Layout.fillWidth: true
        // Over the field, past the icon (mirrored, like the row).
        Layout.leftMargin: fieldIcon.size + fieldRow.spacing
        text: root.label
        opacity: field.length > 0 ? 1 : 0
        color: field.activeFocus ? Theme.primary : Theme.secondaryText
        font.pixelSize: 12
        Behavior on opacity { NumberAnimation { duration: 120 } }
        // The field itself carries the label for screen readers.
        Accessible.ignored: true
    }

    RowLayout {
        id: fieldRow
        Layout.fillWidth: true
        spacing: 8

        Icon {
            id: fieldIcon
            objectName: root.objectName + "Icon"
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
            // Named by its label for screen readers. Qt 6.4 drops Accessible.name on a password
            // field; the program's own accessible interface reads this property instead
            // (app/password_field_accessibility) and shows a password as bullets only.
            property string accessibleLabel: root.label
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
